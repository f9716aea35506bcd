// ketigen: writes the 课体 data file of the 720 lessons and prints its statistics.
//   ketigen <output file>   writes the file
//   ketigen                 prints the file to standard output
// The statistics, and for every kept value the names the rules would give, go to standard error.
#include <algorithm>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "keti.h"

namespace {

std::vector<std::string> splitNames(const std::string& value) {
    std::vector<std::string> names;
    std::string body = value.substr(0, value.size() - std::string("。").size());
    size_t start = 0;
    while (true) {
        size_t a = body.find("，", start), b = body.find("、", start);
        size_t cut = std::min(a, b);
        names.push_back(body.substr(start, cut - start));
        if (cut == std::string::npos) break;
        start = cut + std::string("，").size();
    }
    return names;
}

void printStatistics(const std::vector<std::pair<std::string, std::string>>& rows) {
    std::map<std::string, int> nameCount, firstCount;
    std::map<size_t, int> perCount;
    std::set<std::string> distinct;
    int total = 0;
    for (const auto& [key, value] : rows) {
        distinct.insert(value);
        auto names = splitNames(value);
        ++perCount[names.size()];
        ++firstCount[names.front()];
        std::set<std::string> seen;
        for (const auto& n : names)
            if (seen.insert(n).second) ++nameCount[n];
        total += static_cast<int>(names.size());
    }
    auto sorted = [](const std::map<std::string, int>& m) {
        std::vector<std::pair<std::string, int>> v(m.begin(), m.end());
        std::stable_sort(v.begin(), v.end(), [](auto& a, auto& b) { return a.second > b.second; });
        return v;
    };
    std::cerr << "distinct values " << distinct.size() << ", names " << nameCount.size() << ", occurrences "
              << total << "\nvalues by number of names:";
    for (auto [n, c] : perCount) std::cerr << " " << n << ":" << c;
    std::cerr << "\nnames:";
    for (auto& [n, c] : sorted(nameCount)) std::cerr << " " << n << " " << c;
    std::cerr << "\nfirst names:";
    for (auto& [n, c] : sorted(firstCount)) std::cerr << " " << n << " " << c;
    std::cerr << "\n";
}

}  // namespace

int main(int argc, char** argv) {
    using namespace norvak::ketigen;
    std::vector<std::pair<std::string, std::string>> rows;
    for (const auto& k : keysInLessonOrder()) rows.emplace_back(k.text(), patternValue(k));

    std::cerr << "kept values (kept | the rules):\n";
    for (const auto& k : keysInLessonOrder()) {
        auto it = keptValues().find(k.text());
        if (it == keptValues().end()) continue;
        const auto derived = joinNames(derivedNames(factsOf(k)));
        std::cerr << "  " << it->first << "  " << it->second << (derived == it->second ? "  = " : "  | ")
                  << derived << "\n";
    }
    printStatistics(rows);

    std::string file;
    for (const auto& [k, v] : rows) file += k + "\t" + v + "\n";
    if (argc > 1) {
        std::ofstream out(argv[1], std::ios::binary);
        out << file;
        if (!out) {
            std::cerr << "cannot write " << argv[1] << "\n";
            return 1;
        }
    } else {
        std::cout << file;
    }
    return 0;
}
