/*
 * Packs one converted document and its pictures into a ZIP archive. bundleEntries picks the
 * pictures to store, records which file each picture name leads to, and hands that map to
 * rewritePictureLinks, which changes matching image targets in the Markdown and copies the rest
 * unchanged. zipBundle then turns the finished entries into archive bytes.
 */
#include "cli/bundle.h"

#include <algorithm>
#include <cctype>
#include <map>

#include "fw/zip.h"

namespace qor::cli {

namespace {

bool needsAngles(std::string_view target) {
    return target.find_first_of(" \t\n\r()<>") != std::string_view::npos;
}

// Spaces and parentheses would end or confuse a plain link target, so "my report/a.png" becomes
// "<my report/a.png>". Inside the brackets, < and > need a backslash.
std::string destination(const std::string& path) {
    if (!needsAngles(path)) return path;
    std::string out = "<";
    for (char c : path) {
        if (c == '<' || c == '>') out += '\\';
        out += c;
    }
    return out + ">";
}

// Reads the target of an image at `i` (just after "]("): its unescaped text
// and the index just past the closing ")", or npos when this is no image
// target.
std::size_t readTarget(const std::string& text, std::size_t i, std::string& target) {
    target.clear();
    if (i < text.size() && text[i] == '<') {
        for (++i; i < text.size() && text[i] != '>'; ++i) {
            if (text[i] == '\n') return std::string::npos;
            // Skipping the backslash adds the next character to the target, so an escaped > does
            // not end it.
            if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] != '\n') ++i;
            target += text[i];
        }
        // Anything but ")" after the bracket, such as a title, makes the caller leave the link as
        // it is.
        if (i + 1 >= text.size() || text[i + 1] != ')') return std::string::npos;
        return i + 2;
    }
    for (; i < text.size() && text[i] != ')'; ++i) {
        if (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r') return std::string::npos;
        // The cast matters for bytes of UTF-8 text, which may be negative as char and are not
        // valid for ispunct.
        if (text[i] == '\\' && i + 1 < text.size() && std::ispunct(static_cast<unsigned char>(text[i + 1]))) ++i;
        target += text[i];
    }
    return i < text.size() ? i + 1 : std::string::npos;
}

}  // namespace

std::string rewritePictureLinks(const std::string& markdown, const std::string& folder,
                                const std::map<std::string, std::string, std::less<>>& files) {
    std::string out;
    // Everything before this index in the Markdown has already been written to out or replaced.
    std::size_t copied = 0;
    for (std::size_t start = markdown.find("!["); start != std::string::npos; start = markdown.find("![", start + 2)) {
        std::size_t close = markdown.find(']', start + 2);
        if (close == std::string::npos || close + 1 >= markdown.size() || markdown[close + 1] != '(') continue;
        std::string target;
        std::size_t end = readTarget(markdown, close + 2, target);
        const auto file = end == std::string::npos ? files.end() : files.find(target);
        if (file == files.end()) continue;
        // In "![a](x.png) b" this copies the five characters up to "(", then "report/x.png)"
        // follows and copied becomes 11, leaving " b" for the final append.
        out.append(markdown, copied, close + 2 - copied);
        out += destination(folder + "/" + file->second) + ")";
        copied = end;
        // The loop adds 2, so the search resumes exactly at end.
        start = end - 2;
    }
    out.append(markdown, copied, std::string::npos);
    return out;
}

BundleEntries bundleEntries(const std::string& markdownName, const std::string& markdown,
                            const std::vector<core::Asset>& assets) {
    std::string folder = markdownName.ends_with(".md") ? markdownName.substr(0, markdownName.size() - 3) : markdownName;
    BundleEntries entries;
    std::map<std::string, std::string, std::less<>> files;  // picture name -> its file in the folder
    std::map<const std::vector<std::uint8_t>*, std::string> stored;  // one file per picture buffer
    for (const core::Asset& asset : assets) {
        // Pictures without bytes stay out of the map, so their links are not changed. For a
        // repeated name the first picture counts.
        if (asset.kind != "image" || !asset.bytes || files.count(asset.name)) continue;
        // Buffers are compared by address, not content. If a.png and b.png share one, only a.png
        // is stored and both names lead to it.
        auto [file, added] = stored.try_emplace(asset.bytes.get(), asset.name);
        files.emplace(asset.name, file->second);
        if (added) entries.emplace_back(folder + "/" + asset.name, *asset.bytes);
    }
    std::string text = files.empty() ? markdown : rewritePictureLinks(markdown, folder, files);
    entries.emplace_back(markdownName, std::vector<std::uint8_t>(text.begin(), text.end()));
    return entries;
}

std::string zipBundle(const BundleEntries& entries) {
    fw::ZipEntries table;
    for (const auto& [name, bytes] : entries) table.set(name, bytes);
    fw::Bytes archive = fw::zipSync(table);
    // The string is only a byte container and may hold zero bytes, so its size must be used when
    // writing it.
    return std::string(archive.begin(), archive.end());
}

}  // namespace qor::cli
