// The documentation against the programs themselves, so that neither drifts from the other:
// - every command line of lumeto-bridge, frameSender or previewReader that README.md, docs/*.md,
//   the Windows README.txt and the manual pages' sections (tools/man/*.h2m) show is run with
//   --help before its options; each program then parses the whole line and prints its usage,
//   but refuses an option it does not know, one without its value, or options that conflict;
// - every option that a program's --help lists is named in README.md or docs/*.md.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "toolRun.h"

namespace {

namespace fs = std::filesystem;

const std::map<std::string, std::string> Programs = {
    {"lumeto-bridge", BRIDGE_PROGRAM},
    {"frameSender", FRAME_SENDER},
    {"previewReader", PREVIEW_READER},
};

std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<fs::path> markdownFiles()
{
    const fs::path source = SOURCE_DIR;
    std::vector<fs::path> files{source / "README.md"};
    for (const auto& entry : fs::directory_iterator(source / "docs"))
        if (entry.path().extension() == ".md")
            files.push_back(entry.path());
    std::sort(files.begin() + 1, files.end());
    return files;
}

// A piece of text that may be a command line, and where it stands.
struct Candidate {
    std::string text;
    std::string where;  // file:line
};

// The texts of a file that may hold command lines: in Markdown the lines of code blocks (fenced or
// indented) and the inline code spans; in the Windows README every line; in a manual page's
// sections the bold lines (".B"), unescaped.
std::vector<Candidate> candidates(const fs::path& file)
{
    std::vector<Candidate> found;
    std::istringstream lines(readFile(file));
    std::string line;
    bool fenced = false;
    for (int number = 1; std::getline(lines, line); ++number) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const std::string where = file.filename().string() + ":" + std::to_string(number);
        if (file.extension() == ".txt") {
            found.push_back({line, where});
        } else if (file.extension() == ".h2m") {
            if (line.rfind(".B ", 0) == 0)
                found.push_back({std::regex_replace(line.substr(3), std::regex(R"(\\-)"), "-"), where});
        } else if (line.rfind("```", 0) == 0) {
            fenced = !fenced;
        } else if (fenced || line.rfind("    ", 0) == 0) {
            found.push_back({line, where});
        } else {
            for (std::size_t open = line.find('`'); open != std::string::npos; open = line.find('`', open)) {
                const std::size_t close = line.find('`', open + 1);
                if (close == std::string::npos)
                    break;
                found.push_back({line.substr(open + 1, close - open - 1), where});
                open = close + 1;
            }
        }
    }
    return found;
}

// The words of a command line as a shell would split them, quotes taken away. The command ends
// where a comment begins: at two spaces in a row outside quotes (a column of explanations), at a
// word that starts with '#', or at a redirection or another command ('>', '2>', '|', '&', ';').
std::vector<std::string> words(const std::string& text)
{
    std::vector<std::string> result;
    std::string word;
    bool inWord = false;
    char quote = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        const char c = i < text.size() ? text[i] : ' ';
        if (quote != 0) {
            if (c == quote)
                quote = 0;
            else
                word += c;
            continue;
        }
        if (c == '"' || c == '\'') {
            quote = c;
            inWord = true;
            continue;
        }
        if (c != ' ' && c != '\t') {
            word += c;
            inWord = true;
            continue;
        }
        if (inWord) {
            if (word[0] == '#' || word[0] == '>' || word.rfind("2>", 0) == 0 || word == "|" || word == "&" ||
                word == "&&" || word == ";")
                return result;
            result.push_back(word);
            word.clear();
            inWord = false;
        }
        if (i + 1 < text.size() && text[i + 1] == ' ' && !result.empty())
            return result;
    }
    return result;
}

struct Example {
    std::string program;
    std::vector<std::string> arguments;
};

// The command line of one of our programs that a candidate holds, with at least one option;
// nothing for any other text. Environment settings (QT_QPA_PLATFORM=offscreen), a "$ " prompt
// and "wine" before the program are passed over; the program may be written with its folder
// and, on Windows, ".exe".
std::optional<Example> example(const std::string& text)
{
    std::vector<std::string> line = words(text);
    auto first = line.begin();
    while (first != line.end() && (*first == "$" || *first == "wine" ||
                                   (first->find('=') != std::string::npos && first->front() != '-')))
        ++first;
    if (first == line.end())
        return std::nullopt;
    std::string program = first->substr(first->find_last_of("/\\") == std::string::npos
                                            ? 0
                                            : first->find_last_of("/\\") + 1);
    if (program.size() > 4 && program.substr(program.size() - 4) == ".exe")
        program.resize(program.size() - 4);
    const std::vector<std::string> arguments(first + 1, line.end());
    const bool hasOption = std::any_of(arguments.begin(), arguments.end(),
                                       [](const std::string& word) { return word.rfind("--", 0) == 0; });
    if (!Programs.contains(program) || !hasOption)
        return std::nullopt;
    return Example{program, arguments};
}

std::vector<fs::path> filesWithExamples()
{
    const fs::path source = SOURCE_DIR;
    std::vector<fs::path> files = markdownFiles();
    files.push_back(source / "tools" / "windows" / "README.txt");
    for (const auto& entry : fs::directory_iterator(source / "tools" / "man"))
        if (entry.path().extension() == ".h2m")
            files.push_back(entry.path());
    return files;
}

std::string joined(const std::vector<std::string>& words)
{
    std::string text;
    for (const std::string& word : words)
        text += (text.empty() ? "" : " ") + word;
    return text;
}

TEST(DocsMatchPrograms, EveryCommandLineShownIsAcceptedByItsProgram)
{
    std::map<std::string, int> examplesPerProgram;
    for (const fs::path& file : filesWithExamples()) {
        for (const Candidate& candidate : candidates(file)) {
            const std::optional<Example> shown = example(candidate.text);
            if (!shown)
                continue;
            ++examplesPerProgram[shown->program];
            // --help first: given last, it could be taken as the value of an option left without one.
            std::vector<std::string> argv{Programs.at(shown->program), "--help"};
            argv.insert(argv.end(), shown->arguments.begin(), shown->arguments.end());
            const runner::ToolRun run = runner::runTool(argv);
            EXPECT_EQ(run.exitCode, 0) << candidate.where << ": " << shown->program << " " << joined(shown->arguments)
                                       << "\n" << run.output;
        }
    }
    // A reader that finds nothing would pass without checking anything.
    for (const auto& [program, path] : Programs)
        EXPECT_GT(examplesPerProgram[program], 0) << "no command line of " << program << " found in the docs";
}

TEST(DocsMatchPrograms, EveryOptionOfEveryProgramIsDocumented)
{
    std::string docs;
    for (const fs::path& file : markdownFiles())
        docs += readFile(file) + "\n";
    const std::regex option(R"(--[a-z0-9][a-z0-9-]*)");
    for (const auto& [program, path] : Programs) {
        const runner::ToolRun help = runner::runTool({path, "--help"});
        ASSERT_EQ(help.exitCode, 0) << program << "\n" << help.output;
        for (auto it = std::sregex_iterator(help.output.begin(), help.output.end(), option);
             it != std::sregex_iterator(); ++it) {
            const std::regex named("(^|[^A-Za-z0-9-])" + it->str() + "($|[^A-Za-z0-9-])");
            EXPECT_TRUE(std::regex_search(docs, named))
                << program << "'s option " << it->str() << " is named nowhere in README.md or docs/";
        }
    }
}

}  // namespace
