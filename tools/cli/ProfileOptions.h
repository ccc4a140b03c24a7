#pragma once
// --profile ID and --class C of the commands that evaluate a log, with the ids
// taken in any case.

#include "profiles/Profiles.h"

#include <string>

// The profile and class named (an empty class: the profile's first); false
// with the usage error's text, which lists what there is.
bool FindProfileOption(const std::string& id, const std::string& classId, const compliance::Profile*& profile,
                       const compliance::ProfileClass*& cls, std::string& error);
