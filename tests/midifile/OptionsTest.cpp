/*
 * Checks command-line option handling: definitions such as "t|tempo=d:120" give names, a type
 * letter and a default, and a scan of the arguments then fills in values and sets the plain
 * arguments aside. Tables drive most of the tests, each case with a new Options object, because
 * values outlive a scan and a name cannot be defined twice. Definitions must come before the scan
 * that uses them, while defaults can be read without one. The last part covers the errors and the
 * listing that end the process, which run in a child process so that exit code and error text can
 * be checked.
 */
#include "midifile/Options.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

// Holds the texts of an argument vector and hands out argc/argv for them.
class ArgVector {
public:
    // The pointers refer to the member's strings, so they are taken after the move and the strings
    // must not change later. Do not copy an object of this class: the copy's pointers would still
    // lead to the original's texts.
    explicit ArgVector(std::vector<std::string> args) : m_args(std::move(args))
    {
        for (std::string& a : m_args)
            m_pointers.push_back(a.data());
        // C promises a null pointer at argv[argc]; argc() does not count it.
        m_pointers.push_back(nullptr);
    }
    int argc() const { return static_cast<int>(m_args.size()); }
    char** argv() { return m_pointers.data(); }

private:
    std::vector<std::string> m_args;
    std::vector<char*> m_pointers;
};

// The text as a POSIX extended regular expression that matches it literally.
std::string literal(const std::string& text)
{
    std::string out;
    for (char c : text) {
        // Definitions are full of these characters: unescaped, the bar in "a|b=b" would split the
        // pattern into alternatives.
        if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos)
            out += '\\';
        out += c;
    }
    return out;
}

void defineAll(Options& options, const std::vector<std::string>& definitions)
{
    for (const std::string& d : definitions)
        options.define(d);
}

// One scan and its expected outcome. Values and flags are checked only for the names listed, so an
// empty list there means no check; the argument list is compared in every case.
struct CommandLineCase {
    const char* what;
    std::vector<std::string> definitions;
    std::vector<std::string> args;
    std::vector<std::pair<std::string, std::string>> values; // getString
    std::vector<std::pair<std::string, int>> given;          // getBoolean
    std::vector<std::string> argList;
};

// Three booleans and an integer with default 7, shared by the cluster cases and the death tests.
const std::vector<std::string> kCluster = {"a=b", "b=b", "c=b", "n=i:7"};

// In a cluster each boolean stores the rest of the text from its own letter, so -abc leaves "abc",
// "bc" and "c". A valued option ends the cluster and takes what follows: -abn5 gives n the 5, and
// -abn takes the next argument. A lone flag, single or double, shields just one argument: after
// "-" the -a is plain, but the -b behind it is still an option. The program name stays first in
// the argument list.
const std::vector<CommandLineCase> kCommandLines = {
    {"defaults before any option", {"t|tempo=d:120"}, {"prog"},
     {{"t", "120"}, {"tempo", "120"}}, {{"t", 0}}, {"prog"}},
    {"long option with =", {"t|tempo=d:120"}, {"prog", "--tempo=90", "file"},
     {{"t", "90"}, {"tempo", "90"}}, {{"t", 1}, {"tempo", 1}}, {"prog", "file"}},
    {"long option, value in the next argument", {"t|tempo=d:120"}, {"prog", "--tempo", "90", "file"},
     {{"t", "90"}}, {{"t", 1}}, {"prog", "file"}},
    {"long option with = at the end takes the next argument", {"t|tempo=d:120"},
     {"prog", "--tempo=", "90"}, {{"t", "90"}}, {}, {"prog"}},
    {"short option, attached value", {"t|tempo=d:120"}, {"prog", "-t90", "file"},
     {{"tempo", "90"}}, {}, {"prog", "file"}},
    {"short option, value in the next argument", {"t|tempo=d:120"}, {"prog", "-t", "90", "file"},
     {{"tempo", "90"}}, {}, {"prog", "file"}},
    {"boolean cluster", kCluster, {"prog", "-abc"},
     {{"a", "abc"}, {"b", "bc"}, {"c", "c"}, {"n", "7"}}, {{"a", 1}, {"b", 1}, {"c", 1}, {"n", 0}},
     {"prog"}},
    {"cluster ending in a valued option, value apart", kCluster, {"prog", "-abn", "5"},
     {{"n", "5"}}, {{"a", 1}, {"b", 1}, {"c", 0}}, {"prog"}},
    {"cluster ending in a valued option, value attached", kCluster, {"prog", "-abn5", "x"},
     {{"n", "5"}}, {{"a", 1}, {"b", 1}, {"c", 0}}, {"prog", "x"}},
    {"options and plain arguments mixed", kCluster, {"prog", "one", "-a", "two", "-n3", "three"},
     {{"n", "3"}}, {{"a", 1}}, {"prog", "one", "two", "three"}},
    {"a later occurrence replaces the value", kCluster, {"prog", "-n1", "-n", "2"},
     {{"n", "2"}}, {}, {"prog"}},
    {"a long boolean stores an empty text", {"v|verbose = b"}, {"prog", "--verbose"},
     {{"v", ""}}, {{"verbose", 1}}, {"prog"}},
    {"a lone flag makes the next argument plain", kCluster, {"prog", "-", "-a", "-b"},
     {}, {{"a", 0}, {"b", 1}}, {"prog", "-a"}},
    {"two flags make the next argument plain", kCluster, {"prog", "--", "-a", "x"},
     {}, {{"a", 0}}, {"prog", "-a", "x"}},
    {"two flags as the last argument are dropped", kCluster, {"prog", "x", "--"},
     {}, {}, {"prog", "x"}},
    {"a lone flag as the last argument is dropped", kCluster, {"prog", "-"}, {}, {}, {"prog"}},
    {"a long name of 5000 characters", {std::string(5000, 'q') + "=s:none"},
     {"prog", "--" + std::string(5000, 'q') + "=set"}, {{std::string(5000, 'q'), "set"}}, {},
     {"prog"}},
};

} // namespace

TEST(Options, CommandLineTable)
{
    for (const CommandLineCase& c : kCommandLines) {
        SCOPED_TRACE(c.what);
        Options options;
        defineAll(options, c.definitions);
        ArgVector args(c.args);
        options.process(args.argc(), args.argv());
        for (const auto& [name, value] : c.values)
            EXPECT_EQ(options.getString(name), value) << name;
        for (const auto& [name, flag] : c.given)
            EXPECT_EQ(options.getBoolean(name), flag) << name;
        EXPECT_EQ(options.getArgList(), c.argList);
        // The count leaves out the program name, while argc() below counts the arguments as passed
        // in, options included.
        EXPECT_EQ(options.getArgCount(), static_cast<int>(c.argList.size()) - 1);
        EXPECT_EQ(options.argc(), static_cast<int>(c.args.size()));
    }
}

TEST(Options, TempoExampleThroughTypedGetters)
{
    Options options;
    options.define("t|tempo=d:120", "playback tempo");
    // Before any scan the getter converts the default text.
    EXPECT_DOUBLE_EQ(options.getDouble("t"), 120.0);
    ArgVector args({"prog", "--tempo=90", "file"});
    options.process(args.argc(), args.argv());
    EXPECT_DOUBLE_EQ(options.getDouble("t"), 90.0);
    EXPECT_DOUBLE_EQ(options.getDouble("tempo"), 90.0);
    EXPECT_EQ(options.getArgCount(), 1);
    EXPECT_EQ(options.getArg(1), "file");
    EXPECT_EQ(options.getCommand(), "prog");
    // The command line keeps the options, unlike the argument list, which holds only "prog" and
    // "file".
    EXPECT_EQ(options.getCommandLine(), "prog --tempo=90 file");
    EXPECT_EQ(options.getType("t"), 'd');
    EXPECT_EQ(options.getDefinition("tempo"), "t|tempo=d:120");
    // Looking up a definition is harmless for an unknown name, whereas a value getter ends the
    // process while error checking is on.
    EXPECT_EQ(options.getDefinition("nothing"), "");
    EXPECT_EQ(options.isDefined("tempo"), 1);
    EXPECT_EQ(options.isDefined("x"), 0);
}

TEST(Options, TypedConversions)
{
    struct Case {
        std::string value;
        int asInt;
        double asDouble;
        char asChar;
    };
    // The integer getter honours prefixes, so "010" is octal 8, but the double getter reads the
    // same text as 10. Both skip leading blanks and stop at the first character that does not fit.
    // 4294967297 is 2^32 + 1 and wraps to 1 as an int. The char getter returns the very first
    // character, even a blank.
    const std::vector<Case> cases = {
        {"0x10", 16, 16.0, '0'},   {"010", 8, 10.0, '0'},     {"  42abc", 42, 42.0, ' '},
        {"-5", -5, -5.0, '-'},    {"4294967297", 1, 4294967297.0, '4'},
        {"2.75", 2, 2.75, '2'},   {"", 0, 0.0, '\0'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        Options options;
        options.define("x=s");
        // Puts the text in place of a command-line value, so no argument vector is needed.
        options.setModified("x", c.value);
        EXPECT_EQ(options.getInt("x"), c.asInt);
        EXPECT_DOUBLE_EQ(options.getDouble("x"), c.asDouble);
        EXPECT_EQ(options.getChar("x"), c.asChar);
    }
}

TEST(Options, FloatBeyondItsRangeBecomesInfinite)
{
    Options options;
    // 1e300 fits a double, but a float ends near 3.4e38; the result must be infinity with the sign
    // kept.
    options.define("big=f:1e300");
    options.define("small=f:-1e300");
    options.define("plain=f:0.5");
    EXPECT_EQ(options.getFloat("big"), HUGE_VALF);
    EXPECT_EQ(options.getFloat("small"), -HUGE_VALF);
    EXPECT_EQ(options.getFloat("plain"), 0.5f);
}

TEST(Options, UnknownNamesWithErrorCheckingOff)
{
    Options options;
    options.define("a=b");
    ArgVector args({"prog", "-z", "file", "--zzz=1", "-a"});
    // The third argument turns error checking off, so unknown options are passed over instead of
    // ending the process. The unknown -z does not swallow "file" as its value.
    options.process(args.argc(), args.argv(), 0, 0);
    // Expected to be 1 although the arguments do not contain --options.
    EXPECT_EQ(options.optionsArg(), 1);
    EXPECT_EQ(options.getBoolean("a"), 1);
    EXPECT_EQ(options.getArgList(), (std::vector<std::string>{"prog", "file"}));
    EXPECT_EQ(options.getString("zzz"), "UNKNOWN OPTION");
    EXPECT_EQ(options.getChar("zzz"), 'U');
    EXPECT_EQ(options.getInt("zzz"), 0);
    EXPECT_EQ(options.getBoolean("zzz"), 0);
    EXPECT_EQ(options.getType("zzz"), -1);
}

TEST(Options, SuppressedOptionsNameIsSkipped)
{
    Options options;
    options.define("a=b");
    ArgVector args({"prog", "--options", "-a", "x"});
    // The fourth argument suppresses the special meaning of --options, which otherwise prints the
    // definitions and exits. The name is then skipped and does not turn up among the plain
    // arguments.
    options.process(args.argc(), args.argv(), 1, 1);
    EXPECT_EQ(options.optionsArg(), 1);
    EXPECT_EQ(options.getBoolean("a"), 1);
    EXPECT_EQ(options.getArgList(), (std::vector<std::string>{"prog", "x"}));
}

TEST(Options, EmptyArgumentVector)
{
    Options options;
    options.define("a=b");
    // A null vector is fine with a count of 0. There is no program name to subtract, and the
    // argument count must still be 0 rather than -1.
    options.setOptions(0, nullptr);
    options.process();
    EXPECT_EQ(options.getCommand(), "");
    EXPECT_EQ(options.getArgCount(), 0);
    EXPECT_EQ(options.getCommandLine(), "");
    EXPECT_EQ(options.argc(), 0);
}

TEST(Options, ValuesPersistAcrossScansAndResetEmpties)
{
    Options options;
    options.define("n=i:1");
    options.define("a=b");
    ArgVector first({"prog", "-n", "5"});
    options.process(first.argc(), first.argv());
    ArgVector second({"prog", "-a"});
    options.process(second.argc(), second.argv());
    // The second scan does not mention n, so the 5 from the first one stays instead of falling
    // back to the default 1.
    EXPECT_EQ(options.getInt("n"), 5);
    EXPECT_EQ(options.getBoolean("a"), 1);

    options.reset();
    // After a reset the count is -1, which differs from the 0 of an empty argument vector.
    EXPECT_EQ(options.argc(), -1);
    EXPECT_EQ(options.isDefined("n"), 0);
    EXPECT_TRUE(options.getArgList().empty());
    EXPECT_EQ(options.getCommand(), "");
    options.define("n=i:3"); // the name is free again
    EXPECT_EQ(options.getInt("n"), 3);
}

TEST(Options, AppendSplitsTextIntoWords)
{
    // Quotes of either kind group words and are removed, and an empty pair still yields an empty
    // word. A backslash stays in the text and keeps the quote after it from opening a group. A
    // quote opening inside a word continues it, but the closing one ends it, so ab"c d"e gives
    // "abc d" and "e". A missing closing quote runs to the end of the text.
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        {"-a \"two words\" 'x y'", {"-a", "two words", "x y"}},
        {"\"\"", {""}},
        {"''  ''", {"", ""}},
        {"a\\\"b c", {"a\\\"b", "c"}},
        {"\"it's\" 'say \"hi\"'", {"it's", "say \"hi\""}},
        {"ab\"c d\"e", {"abc d", "e"}},
        {"  lead\t trail  ", {"lead", "trail"}},
        {"\"open to the end", {"open to the end"}},
        {"", {}},
    };
    for (const auto& [text, words] : cases) {
        SCOPED_TRACE(text);
        Options options;
        ArgVector base({"prog"});
        // The base arguments come first, so the appended words are expected behind "prog".
        options.setOptions(base.argc(), base.argv());
        options.appendOptions(text);
        std::vector<std::string> expected = {"prog"};
        expected.insert(expected.end(), words.begin(), words.end());
        EXPECT_EQ(options.argv(), expected);
        EXPECT_EQ(options.argc(), static_cast<int>(expected.size()));
    }
}

TEST(Options, AppendedArgumentsAreScannedButNotInTheCachedCommandLine)
{
    Options options;
    options.define("n=i:0");
    ArgVector base({"prog", "in"});
    options.setOptions(base.argc(), base.argv());
    // Asked for before the append and again at the end: the added words reach the scan, but this
    // text does not change.
    EXPECT_EQ(options.getCommandLine(), "prog in");
    options.appendOptions(std::vector<std::string>{"-n", "4", "out"});
    // Without arguments, process() scans what setOptions() and appendOptions() have stored.
    options.process();
    EXPECT_EQ(options.getInt("n"), 4);
    EXPECT_EQ(options.getArgList(), (std::vector<std::string>{"prog", "in", "out"}));
    EXPECT_EQ(options.getCommandLine(), "prog in");
}

TEST(Options, OptionQ)
{
    Options options;
    int counter = 0;
    // A real option returns 1 and leaves the counter alone. A lone flag, single or double, returns
    // 0 and raises the counter by one, which tells it apart from plain text.
    EXPECT_EQ(options.optionQ("-a", counter), 1);
    EXPECT_EQ(options.optionQ("--long", counter), 1);
    EXPECT_EQ(counter, 0);
    EXPECT_EQ(options.optionQ("-", counter), 0);
    EXPECT_EQ(options.optionQ("--", counter), 0);
    EXPECT_EQ(counter, 2);
    EXPECT_EQ(options.optionQ("plain", counter), 0);
    EXPECT_EQ(counter, 2);
    // The new flag character replaces the old one, so "-a" becomes plain text.
    options.setFlag('/');
    EXPECT_EQ(options.optionQ("/a", counter), 1);
    EXPECT_EQ(options.optionQ("-a", counter), 0);
}

TEST(Options, Listings)
{
    Options options;
    options.define("t|tempo=d:120", "tempo");
    options.define("v=b");
    ArgVector args({"prog", "-v"});
    options.process(args.argc(), args.argv());

    // One stream for each listing, so that each can be compared as a whole.
    std::ostringstream print, list, state, registers;
    options.print(print);
    options.printOptionList(list);
    options.printOptionListBooleanState(state);
    options.printRegister(registers);
    // This listing has a line for each definition, while the next two have a line for each name,
    // aliases included, with its given state.
    EXPECT_EQ(print.str(), "t|tempo=d:120\ttempo\nv=b\t\n");
    EXPECT_EQ(list.str(), "t\t0\ntempo\t0\nv\t1\n");
    EXPECT_EQ(state.str(), "t\t0\ntempo\t0\nv\t1\n");
    // The modified text of v is "v", since a short boolean stores the cluster from its own letter
    // on.
    EXPECT_EQ(registers.str(),
              "definition:\tt|tempo=d:120\ndescription:\ttempo\ndefaultOption:\t120\n"
              "modifiedOption:\t\nmodifiedQ:\t\t0\ntype:\t\td\n"
              "definition:\tv=b\ndescription:\t\ndefaultOption:\t\n"
              "modifiedOption:\tv\nmodifiedQ:\t\t1\ntype:\t\tb\n");
}

TEST(OptionRegister, ValueAndReset)
{
    Option_register plain;
    EXPECT_EQ(plain.getType(), 's');
    EXPECT_EQ(plain.isModified(), 0);

    Option_register reg("n=i:4", 'i', "4");
    // The default answers until a modified value is set, which then takes precedence.
    EXPECT_EQ(reg.getOption(), "4");
    reg.setModified("9");
    EXPECT_EQ(reg.getOption(), "9");
    reg.setDescription("count");
    // A reset empties the definition, default and modified texts, but the description, the type
    // and the modified state stay. Only clearModified() takes that state back.
    reg.reset();
    EXPECT_EQ(reg.getDefinition(), "");
    EXPECT_EQ(reg.getDefault(), "");
    EXPECT_EQ(reg.getModified(), "");
    EXPECT_EQ(reg.getDescription(), "count");
    EXPECT_EQ(reg.isModified(), 1);
    EXPECT_EQ(reg.getType(), 'i');
    reg.clearModified();
    EXPECT_EQ(reg.isModified(), 0);

    // A fourth constructor argument counts as a modified value from the start.
    Option_register given("s=s:a", 's', "a", "b");
    EXPECT_EQ(given.isModified(), 1);
    EXPECT_EQ(given.getOption(), "b");
}

// ---------------------------------------------------------------- process exits

using OptionsDeathTest = ::testing::Test;

namespace {

// The argument texts are gone when this returns, so later calls can rely only on what the options
// object copied.
void processArgs(Options& options, std::vector<std::string> texts)
{
    ArgVector args(std::move(texts));
    options.process(args.argc(), args.argv());
}

} // namespace

TEST(OptionsDeathTest, DefinitionErrors)
{
    // The type must be exactly one letter: "bb" and an empty type fail on length, "q" has the
    // right length but is not a known type.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"x=bb", "Error: option type is invalid: bb in option definition: x=bb\n"},
        {"x=", "Error: option type is invalid:  in option definition: x=\n"},
        {"x=q", "Error: unknown option type 'q' in defintion: x=q\n"},
        {"novalue", "Error: no \"=\" in option definition: novalue\n"},
        {"", "Error: no \"=\" in option definition: \n"},
    };
    for (const auto& [definition, message] : cases) {
        SCOPED_TRACE(definition);
        // The block runs in a child process, which has to exit with code 1. The anchors demand
        // that the message is all it wrote to the error stream.
        EXPECT_EXIT(
            {
                Options options;
                options.define(definition);
            },
            ::testing::ExitedWithCode(1), "^" + literal(message) + "$");
    }
}

TEST(OptionsDeathTest, DuplicateNameNamesTheHolder)
{
    // The message quotes the new definition first and then the one that already holds the name.
    EXPECT_EXIT(
        {
            Options options;
            options.define("a|b=b");
            options.define("b|c=i");
        },
        ::testing::ExitedWithCode(1),
        "^" + literal("Option \"b\" from definition:\n\tb|c=i\nis already defined in: \n\ta|b=b\n") + "$");
    // A name repeated within one definition clashes with itself, so the definition is named as its
    // own holder.
    EXPECT_EXIT(
        {
            Options options;
            options.define("a|a=b");
        },
        ::testing::ExitedWithCode(1), literal("is already defined in: \n\ta|a=b\n"));
}

TEST(OptionsDeathTest, ScanningErrors)
{
    // A boolean may be given by its long name, but not with a value after the equals sign.
    EXPECT_EXIT(
        {
            Options options;
            options.define("v|verbose=b");
            processArgs(options, {"prog", "--verbose=1"});
        },
        ::testing::ExitedWithCode(1),
        "^" + literal("Error: boolean variable cannot have any options: verbose\n") + "$");
    // Four ways to run out of arguments before a value is found: a short name, a long name, a long
    // name with a bare equals sign, and the end of a cluster. The first element spells out its
    // type because the loop cannot deduce it from nested braces.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"prog", "-n"}, {"prog", "x", "--n"}, {"prog", "--n="}, {"prog", "-abn"}}) {
        SCOPED_TRACE(args.back());
        EXPECT_EXIT(
            {
                Options options;
                defineAll(options, kCluster);
                processArgs(options, args);
            },
            ::testing::ExitedWithCode(1), "^" + literal("Error: last option requires a parameter\n") + "$");
    }
}

TEST(OptionsDeathTest, UnknownNameListsTheDefinitions)
{
    // The definitions go to the standard output; send it to the error stream
    // so the expectation sees both.
    EXPECT_EXIT(
        {
            std::cout.rdbuf(std::cerr.rdbuf());
            Options options;
            options.define("a=b", "the a");
            processArgs(options, {"prog", "-z"});
        },
        ::testing::ExitedWithCode(1), "^" + literal("Error: unknown option \"z\".\na=b\tthe a\n") + "$");
    // Asking for the value of an undefined name is an error as well, even when nothing has been
    // scanned.
    EXPECT_EXIT(
        {
            Options options;
            options.define("a=b");
            options.getInt("missing");
        },
        ::testing::ExitedWithCode(1), literal("Error: unknown option \"missing\"."));
}

TEST(OptionsDeathTest, OptionsNameListsAndEndsWithSuccess)
{
    // Listing the definitions on request is a success, so the exit code is 0, unlike the same
    // listing after an unknown name.
    EXPECT_EXIT(
        {
            std::cout.rdbuf(std::cerr.rdbuf());
            Options options;
            options.define("a=b", "the a");
            processArgs(options, {"prog", "--options"});
        },
        ::testing::ExitedWithCode(0), "^" + literal("a=b\tthe a\n") + "$");
    // The name also works through a getter, without a scan and with no definitions.
    EXPECT_EXIT(
        {
            Options options;
            options.getString("options");
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(OptionsDeathTest, ArgumentOutOfRange)
{
    // With "prog" and "file" the valid indexes are 0 and 1, so these two lie just outside on
    // either side.
    for (int index : {-1, 2}) {
        SCOPED_TRACE(index);
        EXPECT_EXIT(
            {
                Options options;
                processArgs(options, {"prog", "file"});
                options.getArg(index);
            },
            ::testing::ExitedWithCode(1),
            "^" + literal("Error: argument " + std::to_string(index) + " does not exist.\n") + "$");
    }
}
