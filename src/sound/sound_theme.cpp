// SPDX-License-Identifier: GPL-3.0-or-later
#include "sound/sound_theme.h"

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <map>
#include <set>
#include <string_view>
#include <vector>

namespace sound {

namespace {

// Resolves a sound event to a file on disk, or to the fact that it is silenced, by probing the
// filesystem anew on each call. find_theme_sound lists the base directories once, then takes the
// event name in ever shorter forms; each form goes through find_in_theme for the asked theme,
// again for the default theme, and last straight through the base directories. find_in_theme reads
// a theme's index, tries its directories with find_in and then recurses into the themes it
// inherits. The first hit of either kind ends the search, so an event silenced in a nearer theme
// hides a sound in a farther one.
constexpr std::string_view default_theme = "freedesktop";
// How deep a chain of inherited themes may go: a loop ends there too.
constexpr int deepest_inheritance = 8;

// The path of its parts, a slash between each two.
std::string joined(std::initializer_list<std::string_view> parts) {
    std::string out;
    for (const std::string_view part : parts) {
        if (!out.empty()) out += '/';
        out += part;
    }
    return out;
}

bool is_file(const std::string& path) {
    struct stat st = {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Blanks around a piece are trimmed and empty pieces dropped, so "a, ,b" gives "a" and "b".
// Callers rely on no piece being empty when they look at its first character.
std::vector<std::string> split(std::string_view text, char by) {
    std::vector<std::string> out;
    while (!text.empty()) {
        const std::size_t at = text.find(by);
        std::string_view part = text.substr(0, at);
        while (!part.empty() && (part.front() == ' ' || part.front() == '\t'))
            part.remove_prefix(1);
        while (!part.empty() && (part.back() == ' ' || part.back() == '\t' || part.back() == '\r'))
            part.remove_suffix(1);
        if (!part.empty()) out.emplace_back(part);
        // Without this stop, npos + 1 would wrap to 0, nothing would be removed and the loop would
        // never end.
        if (at == std::string_view::npos) break;
        text.remove_prefix(at + 1);
    }
    return out;
}

// The sound directories, most personal first.
std::vector<std::string> sound_dirs() {
    std::vector<std::string> out;
    const char* home_data = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    // A relative XDG_DATA_HOME counts as unset and falls back to HOME; with neither absolute, the
    // list starts at the shared directories.
    if (home_data != nullptr && *home_data == '/')
        out.push_back(std::string(home_data) + "/sounds");
    else if (home != nullptr && *home == '/')
        out.push_back(std::string(home) + "/.local/share/sounds");
    const char* dirs = std::getenv("XDG_DATA_DIRS");
    const std::string list =
        dirs != nullptr && *dirs != '\0' ? dirs : "/usr/local/share:/usr/share";
    for (const std::string& d : split(list, ':')) {
        if (d.front() == '/') out.push_back(d + "/sounds");
    }
    return out;
}

// A theme's index: its stereo directories and the themes it inherits.
struct Index {
    // Tells a theme whose index lists nothing, which may still inherit, from one with no index,
    // where the search stops.
    bool found = false;
    std::vector<std::string> directories;
    std::vector<std::string> inherits;
};

Index read_index(const std::vector<std::string>& dirs, const std::string& theme) {
    Index out;
    for (const std::string& d : dirs) {
        std::ifstream file(joined({d, theme, "index.theme"}));
        if (!file) continue;
        out.found = true;
        std::string section;
        std::vector<std::string> listed;
        // Profiles are kept by section name and matched with the listed directories only after the
        // whole file is read, so the order of the sections does not matter.
        std::map<std::string, std::string> profiles;
        std::string line;
        while (std::getline(file, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (line.empty() || line.front() == '#') continue;
            if (line.front() == '[' && line.back() == ']') {
                section = line.substr(1, line.size() - 2);
                continue;
            }
            const std::size_t eq = line.find('=');
            if (eq == std::string::npos) continue;
            const auto key = split(line.substr(0, eq), ',');
            const auto value = split(line.substr(eq + 1), ',');
            // A blank key splits into no pieces and one with a comma into several; both lines are
            // ignored.
            if (key.size() != 1) continue;
            if (section == "Sound Theme") {
                if (key[0] == "Directories") listed = value;
                if (key[0] == "Inherits") out.inherits = value;
            } else if (key[0] == "OutputProfile" && value.size() == 1) {
                profiles[section] = value[0];
            }
        }
        // A directory without a profile of its own is taken as stereo.
        for (const std::string& l : listed) {
            const auto profile = profiles.find(l);
            if (profile == profiles.end() || profile->second == "stereo")
                out.directories.push_back(l);
        }
        break;  // the first index found is the theme's
    }
    return out;
}

// The sound in one directory: the event turned off, or its file.
bool find_in(const std::string& dir, const std::string& name, ThemeSound& out) {
    const std::string stem = joined({dir, name});
    // Tested before the sound files, so the marker wins over a sound beside it.
    if (is_file(stem + ".disabled")) {
        out.disabled = true;
        return true;
    }
    for (const char* ext : {".oga", ".ogg", ".wav"}) {
        if (std::string path = stem + ext; is_file(path)) {
            out.path = std::move(path);
            return true;
        }
    }
    return false;
}

bool find_in_theme(const std::vector<std::string>& dirs, const std::string& theme,
                   const std::string& name, std::set<std::string>& seen, int depth,
                   ThemeSound& out) {
    // Depths 0 to 8 are searched. The depth is tested first, so a theme refused for being too deep
    // is not marked as seen and can still be reached by a shorter way.
    if (depth > deepest_inheritance || !seen.insert(theme).second) return false;
    const Index index = read_index(dirs, theme);
    if (!index.found) return false;
    for (const std::string& sub : index.directories) {
        // The theme's directory order outranks the base directories: its first directory is tried
        // under each base before its second is tried at all.
        for (const std::string& d : dirs) {
            if (find_in(joined({d, theme, sub}), name, out)) return true;
        }
    }
    // Depth first: the first parent and its own ancestors are exhausted before the second parent
    // is tried.
    for (const std::string& parent : index.inherits) {
        if (find_in_theme(dirs, parent, name, seen, depth + 1, out)) return true;
    }
    return false;
}

}  // namespace

ThemeSound find_theme_sound(const std::string& theme, const std::string& event_id) {
    const std::vector<std::string> dirs = sound_dirs();
    // A theme name is one directory's name.
    const std::string asked =
        theme.empty() || theme.find('/') != std::string::npos || theme.front() == '.'
            ? std::string(default_theme)
            : theme;
    // "bell-window-close" is tried as such, then as "bell-window", then as "bell"; after that the
    // name is empty and the loop ends. A longer form found in the default theme therefore wins
    // over a shorter one in the asked theme.
    for (std::string name = event_id; !name.empty();) {
        ThemeSound out;
        // Shared by both theme searches below, so a default theme already visited through
        // inheritance is not searched twice, but fresh for each form of the name, which needs the
        // themes again.
        std::set<std::string> seen;
        if (find_in_theme(dirs, asked, name, seen, 0, out) ||
            find_in_theme(dirs, std::string(default_theme), name, seen, 0, out))
            return out;
        for (const std::string& d : dirs) {
            if (find_in(d, name, out)) return out;
        }
        const std::size_t dash = name.rfind('-');
        name = dash == std::string::npos ? std::string() : name.substr(0, dash);
    }
    return {};
}

}  // namespace sound
