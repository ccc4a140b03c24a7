#pragma once
// A group of settings as data: one entry per stored value (its name, the field
// of the group's struct it fills and the range a stored value must lie in) and
// one list of entries that loads and saves the group. The default of a value
// is its field's initial value in the struct: a value that is missing or out of
// range leaves the field as it was.
//
// To add a setting: give the struct a field with its default and add one line
// to the group's list, in the place the value is read (for a list of numbered
// items, a field of the item and a line of the item's entries). How a list
// reads is a property of the list: `Each` reads every value on its own,
// `Chain` stops at the first value that cannot be read and leaves the rest as
// they were. Entries joined with `Together()` are taken all or none.

#include "base/GRegistry.h"
#include "base/ProtectedData.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

namespace settings {

template <class S>
struct Entry {
    std::string name;  // owned: a numbered item's names are made as it is read
    // False when the value is missing or cannot be used; `s` may then hold a
    // partial value that the list drops.
    std::function<bool(GRegistry&, S&)> read;
    std::function<bool(GRegistry&, const S&)> write;
    bool endsUnit = true;  // false: taken only with the entries after it, up to one that ends the unit
    bool optional = false;  // in a chain: when it cannot be read, the chain goes on without it
};

enum class Reading { Each, Chain };

template <class S>
struct EntryList {
    const char* key;
    Reading reading;
    std::vector<Entry<S>> entries;

    // Reads the list into `s`; returns how many values were read (the size of
    // the list when all were). Nothing is taken when the key does not exist.
    int Load(S& s) const {
        GRegistry reg;
        if (!reg.Open(GRegistry::Root::CurrentUser, key, false))
            return 0;
        int n = 0;
        S work = s;
        bool unitBroken = false;
        for (const Entry<S>& e : entries) {
            if (e.read(reg, work)) {
                ++n;
            } else if (reading == Reading::Chain && !e.optional) {
                break;
            } else {
                unitBroken = true;
            }
            if (!e.endsUnit)
                continue;
            if (unitBroken)
                work = s;  // a unit left unfinished is dropped
            else
                s = work;
            unitBroken = false;
        }
        return n;
    }

    // Writes every value; true when all writes succeeded.
    bool Save(const S& s) const {
        GRegistry reg;
        if (!reg.Open(GRegistry::Root::CurrentUser, key, true))
            return false;
        bool ok = true;
        for (const Entry<S>& e : entries)
            ok = e.write(reg, s) && ok;
        return ok;
    }
};

// ---- the kinds of entries ----------------------------------------------------

template <class S>
Entry<S> Bool(std::string name, bool S::*field) {
    return {name, [=](GRegistry& r, S& s) { return r.ReadBool(name.c_str(), s.*field); },
            [=](GRegistry& r, const S& s) { return r.WriteBool(name.c_str(), s.*field); }};
}

// A whole number in [min, max]. One outside it is refused by Int, becomes
// `outside` with IntOr and leaves the field as it was with IntOrKeep (both
// count as read).
template <class S, class T>
Entry<S> IntWith(std::string name, T S::*field, long long min, long long max,
                 std::function<bool(S&)> whenOutside) {
    return {name,
            [=](GRegistry& r, S& s) {
                int v = 0;
                if (!r.ReadInt(name.c_str(), v))
                    return false;
                if (v < min || v > max)
                    return whenOutside(s);
                s.*field = static_cast<T>(v);
                return true;
            },
            [=](GRegistry& r, const S& s) { return r.WriteInt(name.c_str(), static_cast<int>(s.*field)); }};
}

template <class S, class T>
Entry<S> Int(std::string name, T S::*field, long long min, long long max) {
    return IntWith<S, T>(name, field, min, max, [](S&) { return false; });
}

template <class S, class T>
Entry<S> IntOr(std::string name, T S::*field, long long min, long long max, std::type_identity_t<T> outside) {
    return IntWith<S, T>(name, field, min, max, [=](S& s) {
        s.*field = outside;
        return true;
    });
}

template <class S, class T>
Entry<S> IntOrKeep(std::string name, T S::*field, long long min, long long max) {
    return IntWith<S, T>(name, field, min, max, [](S&) { return true; });
}

// A finite number brought into [min, max].
template <class S>
Entry<S> DoubleClamped(std::string name, double S::*field, double min, double max) {
    return {name,
            [=](GRegistry& r, S& s) {
                double v = 0;
                if (!r.ReadDouble(name.c_str(), v) || std::isnan(v))
                    return false;
                s.*field = v < min ? min : v > max ? max : v;
                return true;
            },
            [=](GRegistry& r, const S& s) { return r.WriteDouble(name.c_str(), s.*field); }};
}

// A finite number in [min, max].
template <class S>
Entry<S> Double(std::string name, double S::*field, double min, double max) {
    return {name,
            [=](GRegistry& r, S& s) {
                double v = 0;
                if (!r.ReadDouble(name.c_str(), v) || !std::isfinite(v) || v < min || v > max)
                    return false;
                s.*field = v;
                return true;
            },
            [=](GRegistry& r, const S& s) { return r.WriteDouble(name.c_str(), s.*field); }};
}

// A text that `usable` accepts.
template <class S>
Entry<S> TextIf(std::string name, std::string S::*field, std::function<bool(const std::string&)> usable) {
    return {name,
            [=](GRegistry& r, S& s) {
                std::string v;
                if (!r.ReadText(name.c_str(), v) || !usable(v))
                    return false;
                s.*field = std::move(v);
                return true;
            },
            [=](GRegistry& r, const S& s) { return r.WriteText(name.c_str(), s.*field); }};
}

// A text of at most `maxLength` bytes; an empty one is refused unless `mayBeEmpty`.
template <class S>
Entry<S> Text(std::string name, std::string S::*field, std::size_t maxLength, bool mayBeEmpty = true) {
    return TextIf<S>(std::move(name), field,
                     [=](const std::string& v) { return v.size() <= maxLength && (mayBeEmpty || !v.empty()); });
}

// A binary record of exactly `Size` bytes with its own decoding and encoding.
template <class S, std::size_t Size>
Entry<S> Record(std::string name, std::function<bool(const std::uint8_t*, std::size_t, S&)> decode,
                std::function<void(const S&, std::uint8_t*)> encode) {
    return {name,
            [=](GRegistry& r, S& s) {
                std::vector<std::uint8_t> bytes(Size);
                return r.ReadRecord(name.c_str(), bytes.data(), Size) && decode(bytes.data(), Size, s);
            },
            [=](GRegistry& r, const S& s) {
                std::vector<std::uint8_t> bytes(Size);
                encode(s, bytes.data());
                return r.WriteRecord(name.c_str(), bytes.data(), Size);
            }};
}

// A secret kept only in its protected form (base/ProtectedData), a record of
// protecteddata::kProtectedSize bytes: one that does not decrypt with this
// user's key is not read. Saving it fails, and writes nothing, when the secret
// cannot be protected.
template <class S>
Entry<S> Secret(std::string name, std::string S::*field) {
    return {name,
            [=](GRegistry& r, S& s) {
                std::uint8_t blob[protecteddata::kProtectedSize];
                std::string secret;
                if (!r.ReadRecord(name.c_str(), blob, sizeof blob) || !protecteddata::Unprotect(blob, sizeof blob, secret))
                    return false;
                s.*field = std::move(secret);
                return true;
            },
            [=](GRegistry& r, const S& s) {
                std::vector<std::uint8_t> blob;
                return protecteddata::Protect(s.*field, blob) && r.WriteRecord(name.c_str(), blob.data(), blob.size());
            }};
}

// A list of items kept as numbered values: item i is the values of the entries
// `item(number)` gives, their names ending in i in four digits ("Name0000",
// "Sens0000", ..., "Name0001", ...). Items are read from 0 up, each whole or not
// at all, until one cannot be read or there are `maxItems`. Saving writes every
// item and takes away the first value of the item after the last, so that the
// list reads back as it was saved.
template <class S, class Item>
Entry<S> Numbered(std::vector<Item> S::*field, std::size_t maxItems,
                  std::type_identity_t<std::function<std::vector<Entry<Item>>(const std::string& number)>> item) {
    const auto number = [](std::size_t i) {
        char digits[24];
        std::snprintf(digits, sizeof digits, "%04zu", i);
        return std::string(digits);
    };
    return {item(number(0)).front().name,
            [=](GRegistry& r, S& s) {
                std::vector<Item> items;
                for (std::size_t i = 0; i < maxItems; ++i) {
                    Item it{};
                    const std::vector<Entry<Item>> values = item(number(i));
                    if (!std::all_of(values.begin(), values.end(), [&](const Entry<Item>& e) { return e.read(r, it); }))
                        break;
                    items.push_back(std::move(it));
                }
                s.*field = std::move(items);
                return true;
            },
            [=](GRegistry& r, const S& s) {
                const std::vector<Item>& items = s.*field;
                const std::size_t n = std::min(items.size(), maxItems);
                bool ok = true;
                for (std::size_t i = 0; i < n; ++i)
                    for (const Entry<Item>& e : item(number(i)))
                        ok = e.write(r, items[i]) && ok;
                if (n < maxItems)
                    ok = r.RemoveValue(item(number(n)).front().name.c_str()) && ok;
                return ok;
            }};
}

// An entry of a chain that the chain reads past when it cannot be read.
template <class S>
Entry<S> Optional(Entry<S> e) {
    e.optional = true;
    return e;
}

// The entries taken all or none: every one but the last waits for the others.
template <class S>
std::vector<Entry<S>> Together(std::vector<Entry<S>> unit) {
    for (std::size_t i = 0; i + 1 < unit.size(); ++i)
        unit[i].endsUnit = false;
    return unit;
}

// The entries of several parts in one list.
template <class S>
std::vector<Entry<S>> Join(std::initializer_list<std::vector<Entry<S>>> parts) {
    std::vector<Entry<S>> all;
    for (const auto& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

}  // namespace settings
