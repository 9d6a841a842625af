#pragma once
// Names as a user types them: a parameter's saved name ("Sat_Boost") or its display name ("Sat Boost"), an option
// label ("Leaf Paper"), in any case, with spaces or underscores alike; and the nearest known name for a typo.
#include <string>
#include <vector>

// The form two names are compared in: lower case, a space read as an underscore.
std::string NameKey(const std::string& name);
bool SameName(const std::string& a, const std::string& b);

// The candidate nearest to typed (by edit distance over NameKey), or empty when none is near enough to be a
// likely typo: at most a third of the typed name's letters, and at least 2, differ.
std::string NearestName(const std::string& typed, const std::vector<std::string>& candidates);
