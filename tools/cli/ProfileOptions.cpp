/*
 * Turns the profile and class names given on a command line into pointers to their entries, or
 * into the text of a usage error.
 */
#include "tools/cli/ProfileOptions.h"

#include "base/TextFormat.h"

using namespace compliance;

bool FindProfileOption(const std::string& id, const std::string& classId, const Profile*& profile,
                       const ProfileClass*& cls, std::string& error) {
    profile = nullptr;
    for (const Profile& p : Profiles())
        if (text::EqualIgnoringCase(p.id, id))
            profile = &p;
    if (!profile) {
        error = "unknown profile '" + id + "' (see 'kalvora-cli profiles')";
        return false;
    }
    // An empty class id is settled by FindClass alone; the loop below then skips its comparison,
    // so it cannot replace that choice.
    cls = classId.empty() ? FindClass(*profile, "") : nullptr;
    for (const ProfileClass& c : profile->classes)
        if (!classId.empty() && text::EqualIgnoringCase(c.id, classId))
            cls = &c;
    if (!cls) {
        std::string known;
        for (const ProfileClass& c : profile->classes)
            known += (known.empty() ? "" : ", ") + c.id;
        error = "unknown class '" + classId + "' for " + profile->id + " (classes: " + known + ")";
        return false;
    }
    return true;
}
