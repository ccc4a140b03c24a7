#include "base/CsvWriter.h"

#include <gtest/gtest.h>

TEST(CsvWriter, QuotesOnlyTheFieldsThatNeedIt) {
    struct Case {
        const char* field;
        const char* written;
    } cases[] = {
        {"LAeq", "LAeq"},
        {"", ""},
        {"2026-06-01T12:00:00+02:00", "2026-06-01T12:00:00+02:00"},
        {"LAeq,15min", "\"LAeq,15min\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"two\nlines", "\"two\nlines\""},
        {"cr\r", "\"cr\r\""},
        {"a;b\tc 'd'", "a;b\tc 'd'"},
    };
    for (const Case& c : cases) {
        std::string out;
        CCsvWriter csv(out);
        csv.Field(c.field);
        EXPECT_EQ(out, c.written) << c.field;
    }
    std::string out;
    CCsvWriter csv(out);
    csv.Row({"a", "b,c"});
    csv.Number("%.2f", 1.005);
    csv.Field("x");
    csv.Number("%u", 7u);
    csv.EndRow();
    EXPECT_EQ(out, "a,\"b,c\"\n1.00,x,7\n");
}
