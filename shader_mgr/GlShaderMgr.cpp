// The block file loader. It makes no OpenGL call and needs no context.

#include "GlShaderMgr.h"

#include <algorithm>
#include <fstream>
#include <iostream>
#include <string_view>
#include <unordered_set>
#include <utility>

const std::vector<std::string> GlShaderMgr::ShaderTypeNames
    = {"vertexshader", "fragmentshader", "geometryshader", "codeblock"};
const std::vector<GLenum> GlShaderMgr::ShaderTypeGlEnums
    = {GL_VERTEX_SHADER, GL_FRAGMENT_SHADER, GL_GEOMETRY_SHADER};
std::vector<ShdrInfo> GlShaderMgr::ShaderList;
std::vector<GLuint> GlShaderMgr::ProgramList;

namespace {

// Spelled out rather than std::isspace, whose answer depends on the locale.
constexpr std::string_view WhiteSpace = " \t\n\v\f\r";

// Returns the word that starts at or after pos, or an empty word when the
// line has no more, and moves pos past it.
std::string_view NextWord(std::string_view line, size_t& pos)
{
    const size_t start = line.find_first_not_of(WhiteSpace, pos);
    if (start == std::string_view::npos) {
        pos = line.size();
        return {};
    }
    pos = std::min(line.find_first_of(WhiteSpace, start), line.size());
    return line.substr(start, pos - start);
}

bool StartsWith(std::string_view word, std::string_view prefix)
{
    return word.substr(0, prefix.size()) == prefix;
}

// Reads one line without its line feed. A carriage return right before the
// line feed belongs to the line end; one anywhere else, even at the very end
// of a file that ends without a line feed, is part of the line.
bool ReadLine(std::istream& in, std::string& line)
{
    if (!std::getline(in, line)) {
        return false;
    }
    const bool endedByLineFeed = !in.eof();
    if (endedByLineFeed && !line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    return true;
}

// Notepad's "Unicode" is UTF-16: it starts with a byte-order mark, and
// without one every ASCII character of the first line carries a NUL byte.
bool IsUtf16(std::string_view firstLine)
{
    return StartsWith(firstLine, "\xFF\xFE") || StartsWith(firstLine, "\xFE\xFF")
        || firstLine.find('\0') != std::string_view::npos;
}

// The names of ShaderList's entries, for a duplicate check in constant time:
// a load of n blocks then takes time in proportion to n. (A file of 80,000
// blocks took half a minute when each name was compared with all those
// before it.)
using BlockNames = std::unordered_set<std::string>;

BlockNames NamesInList()
{
    BlockNames names;
    for (const ShdrInfo& info : GlShaderMgr::ShaderList) {
        names.insert(info.blockName);
    }
    return names;
}

// AllocateShdrInfo with the names of ShaderList at hand; a new entry's name
// is added to them.
bool AllocateEntry(std::string& typeWord, const std::string& blockName, BlockNames& names)
{
    // ASCII only: bytes of other character sets are never changed.
    for (char& c : typeWord) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    const std::vector<std::string>& types = GlShaderMgr::ShaderTypeNames;
    const auto type = std::find(types.begin(), types.end(), typeWord);
    if (type == types.end()) {
        std::cerr << "GlShaderMgr::AllocateShdrInfo: Invalid shader type name `" << typeWord
                  << "'.\n";
        return false;
    }
    if (names.count(blockName) != 0) {
        std::cerr << "GlShaderMgr::AllocateShdrInfo: Duplicated shader code block name `"
                  << blockName << "'.\n";
        return false;
    }
    ShdrInfo info;
    info.typeIndex = static_cast<int32_t>(type - types.begin());
    info.blockName = blockName;
    GlShaderMgr::ShaderList.push_back(std::move(info));
    names.insert(blockName);
    return true;
}

enum class ReadResult { Loaded, BadContent, ReadFailed };

// Reads blocks into ShaderList up to the end of the file or the first error,
// starting with line, the file's first line when haveLine is true. After bad
// content its message has been written and lineNumber is the line it was
// found on. A failed read is left to the caller to report.
ReadResult ReadBlocks(std::istream& in, std::string& line, bool haveLine, const char* fileName,
    unsigned long long& lineNumber)
{
    std::vector<ShdrInfo>& list = GlShaderMgr::ShaderList;
    const size_t startCount = list.size();
    BlockNames names = NamesInList();
    bool blockOpen = false; // the open block is the last entry of the list
    for (lineNumber = 1; haveLine; haveLine = ReadLine(in, line), ++lineNumber) {
        size_t pos = 0;
        const std::string_view firstWord = NextWord(line, pos);
        if (StartsWith(firstWord, "#beginglsl")) {
            if (blockOpen) {
                std::cerr << "GlShaderMgr::LoadShaderSource: Unexpected #beginglsl while reading "
                             "source code.\n";
                return ReadResult::BadContent;
            }
            std::string typeWord(NextWord(line, pos));
            const std::string blockName(NextWord(line, pos));
            if (!AllocateEntry(typeWord, blockName, names)) {
                return ReadResult::BadContent;
            }
            // The driver numbers a block's lines from its own first line.
            list.back().fileName = fileName;
            list.back().firstLine = lineNumber + 1;
            blockOpen = true;
        } else if (StartsWith(firstWord, "#endglsl")) {
            if (!blockOpen) {
                std::cerr << "GlShaderMgr::LoadShaderSource: Unexpected #endglsl encountered.\n";
                return ReadResult::BadContent;
            }
            blockOpen = false;
        } else if (blockOpen) {
            list.back().sourceText.append(line).push_back('\n');
        }
    }
    // A directory opens like a file on some systems, and then every read
    // fails: that is no end of the file.
    if (in.bad()) {
        return ReadResult::ReadFailed;
    }
    if (blockOpen) {
        std::cerr
            << "GlShaderMgr::LoadShaderSource: Unexpected EOF encountered, missing #endglsl.\n";
        return ReadResult::BadContent;
    }
    if (list.size() == startCount) {
        std::cerr << "GlShaderMgr::LoadShaderSource: File contained no #beginglsl line!\n";
        return ReadResult::BadContent;
    }
    return ReadResult::Loaded;
}

void ReportOpenFailure(const char* fileName)
{
    std::cerr << "GlShaderMgr::LoadShaderSource: Failed to open shader source file " << fileName
              << ".\n";
}

} // namespace

bool GlShaderMgr::LoadShaderSource(const char* fileName)
{
    // Binary, so that ReadLine alone decides about line ends, on every platform.
    std::ifstream in(fileName, std::ios::binary);
    if (!in) {
        ReportOpenFailure(fileName);
        return false;
    }
    // Its first line shows the encoding. Many Windows editors begin UTF-8
    // with a byte-order mark, which is no part of the text.
    std::string line;
    const bool haveLine = ReadLine(in, line);
    if (haveLine && IsUtf16(line)) {
        std::cerr << "GlShaderMgr::LoadShaderSource: Shader source file " << fileName
                  << " is UTF-16; save it as UTF-8.\n";
        return false;
    }
    if (StartsWith(line, "\xEF\xBB\xBF")) {
        line.erase(0, 3);
    }
    unsigned long long lineNumber = 0;
    switch (ReadBlocks(in, line, haveLine, fileName, lineNumber)) {
    case ReadResult::Loaded: return true;
    case ReadResult::BadContent:
        std::cerr << "     Error on line " << lineNumber << " of " << fileName << ".\n";
        return false;
    case ReadResult::ReadFailed:
        // What could not be read is reported as what could not be opened;
        // the blocks read before the failure stay, as after any error.
        ReportOpenFailure(fileName);
        return false;
    }
    return false;
}

bool GlShaderMgr::AllocateShdrInfo(std::string& typeWord, const std::string& blockName)
{
    // Indexing the list costs one pass over it, as the search it replaces
    // did; a load builds the index once for all its blocks.
    BlockNames names = NamesInList();
    return AllocateEntry(typeWord, blockName, names);
}
