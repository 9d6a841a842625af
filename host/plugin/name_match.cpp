/*
 * Compares names as users type them and finds the likeliest one meant by a typo. Both uses go
 * through NameKey, so case and the choice of space or underscore never count as a difference.
 */
#include "host/plugin/name_match.h"

#include <algorithm>
#include <cctype>

// "Sat Boost" and "SAT_BOOST" both become "sat_boost".
std::string NameKey(const std::string& name) {
    std::string key = name;
    for (char& c : key)
        c = c == ' ' ? '_' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return key;
}

bool SameName(const std::string& a, const std::string& b) { return NameKey(a) == NameKey(b); }

namespace {

// Levenshtein distance: insertions, deletions and substitutions of one letter each count 1.
size_t EditDistance(const std::string& a, const std::string& b) {
    // One row of the table is enough: diagonal saves the previous row's left neighbour before it
    // is overwritten.
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

}  // namespace

std::string NearestName(const std::string& typed, const std::vector<std::string>& candidates) {
    const std::string key = NameKey(typed);
    // A 3-letter name may differ by 2, a 12-letter one by 4.
    const size_t allowed = std::max<size_t>(2, key.size() / 3);
    std::string nearest;
    size_t best = allowed + 1;
    for (const std::string& candidate : candidates) {
        const size_t distance = EditDistance(key, NameKey(candidate));
        // The strict comparison lets the earlier candidate win a tie.
        if (distance < best) {
            best = distance;
            nearest = candidate;
        }
    }
    return nearest;
}
