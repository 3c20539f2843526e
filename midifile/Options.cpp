/*
 * Turns one-line option definitions and an argument vector into named values and a list of plain
 * arguments. Defining an option adds a register and maps its names to that register's index in
 * m_nameTable. Setting or appending arguments only stores their texts; process then walks them,
 * letting storeOption write values into the registers and collecting the rest in m_argList. The
 * typed getters resolve a name through getRegIndex and convert the register's text on each call.
 * Options must therefore be defined before process runs, and a getter called before it sees the
 * defaults.
 */
#include "Options.h"

#include <cctype>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <iostream>

namespace {

// The one way out of the registry: every error, and the "options" listing,
// ends the process here, with both streams flushed so that the last report
// is never lost.
[[noreturn]] void endProcess(int status)
{
    std::cout.flush();
    std::cerr.flush();
    // std::exit does not unwind the stack, so destructors of local objects, such as an Options
    // held in main, do not run on this path.
    std::exit(status);
}

std::string withoutWhitespace(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        // The cast matters: std::isspace is undefined for negative values, which a plain char can
        // hold for bytes above 127.
        if (!std::isspace(static_cast<unsigned char>(c)))
            out += c;
    }
    return out;
}

// A null entry becomes an empty string rather than being dropped, so later arguments keep their
// positions. An argc below 1 or a null argv gives an empty vector.
std::vector<std::string> toStrings(int argc, char** argv)
{
    std::vector<std::string> out;
    if (argc < 1 || argv == nullptr)
        return out;
    out.reserve(static_cast<size_t>(argc));
    for (int i = 0; i < argc; ++i)
        out.emplace_back(argv[i] ? argv[i] : "");
    return out;
}

// Text that getString hands out when the lookup answers -1. It does not start with a number, so
// getInt and getDouble turn it into 0.
const std::string kUnknownOption = "UNKNOWN OPTION";

} // namespace

// ---------------------------------------------------------------- Option_register

Option_register::Option_register() = default;

Option_register::Option_register(const std::string& definition, char type,
                                 const std::string& defaultOption)
    : m_definition(definition), m_default(defaultOption), m_type(type)
{
}

// The flag starts at 1, so getOption answers modifiedOption from the beginning, even when that
// text is empty.
Option_register::Option_register(const std::string& definition, char type,
                                 const std::string& defaultOption,
                                 const std::string& modifiedOption)
    : m_definition(definition), m_default(defaultOption), m_modified(modifiedOption),
      m_modifiedFlag(1), m_type(type)
{
}

void Option_register::setModified(const std::string& value)
{
    m_modified = value;
    m_modifiedFlag = 1;
}

void Option_register::clearModified()
{
    m_modified.clear();
    m_modifiedFlag = 0;
}

void Option_register::reset()
{
    m_definition.clear();
    m_default.clear();
    m_modified.clear();
}

// The flag decides, not the text: with a default of 120 and an empty value given on the command
// line, the answer is the empty string.
const std::string& Option_register::getOption() const
{
    return m_modifiedFlag ? m_modified : m_default;
}

std::ostream& Option_register::print(std::ostream& out) const
{
    out << "definition:\t" << m_definition << '\n'
        << "description:\t" << m_description << '\n'
        << "defaultOption:\t" << m_default << '\n'
        << "modifiedOption:\t" << m_modified << '\n'
        << "modifiedQ:\t\t" << m_modifiedFlag << '\n'
        << "type:\t\t" << m_type << '\n';
    return out;
}

// ---------------------------------------------------------------- Options

Options::Options()
{
    m_extraArgs.reserve(100);
    m_extraArgsCopy.reserve(100);
}

// Only stores the arguments. Options still have to be defined and process called before values can
// be read.
Options::Options(int argc, char** argv) : Options()
{
    setOptions(argc, argv);
}

Options::~Options()
{
    reset();
}

// The three vectors receive the same texts in the same order. The count is taken from the whole
// vector afterwards, so after an append it covers the old and new arguments together.
void Options::storeArguments(const std::vector<std::string>& args, bool append)
{
    if (!append) {
        m_storedArgs.clear();
        m_extraArgs.clear();
        m_extraArgsCopy.clear();
    }
    for (const std::string& arg : args) {
        m_storedArgs.push_back(arg);
        m_extraArgs.push_back(arg);
        m_extraArgsCopy.push_back(arg);
    }
    m_storedCount = static_cast<int>(m_storedArgs.size());
}

void Options::setOptions(int argc, char** argv)
{
    storeArguments(toStrings(argc, argv), false);
}

// Element 0 of argv is appended like the others. When arguments are already stored, it is later
// processed as an ordinary argument, not as the command.
void Options::appendOptions(int argc, char** argv)
{
    storeArguments(toStrings(argc, argv), true);
}

void Options::appendOptions(const std::vector<std::string>& args)
{
    storeArguments(args, true);
}

// Works one character at a time, with word holding the unfinished piece. The text -t 90 "my song"
// yields three words: -t, 90 and my song. An opening quote does not end the word before it, so a"b
// c"d yields "ab c" and then "d". A quote left open runs to the end of the text.
void Options::appendOptions(const std::string& text)
{
    std::vector<std::string> words;
    std::string word;
    bool inDouble = false;
    bool inSingle = false;
    char previous = '\0';
    for (char c : text) {
        // Looks only at the character directly before. An escaped quote fails both quote tests
        // below and is added as text, with its backslash already in the word.
        const bool escaped = previous == '\\';
        previous = c;
        if (c == '"' && !escaped && !inSingle) {
            if (inDouble) {
                words.push_back(word); // a closed quote ends the word, even an empty one
                word.clear();
            }
            inDouble = !inDouble;
            continue;
        }
        // A quote of the other kind inside an open quote is ordinary text, which is why each test
        // checks the opposite state.
        if (c == '\'' && !escaped && !inDouble) {
            if (inSingle) {
                words.push_back(word);
                word.clear();
            }
            inSingle = !inSingle;
            continue;
        }
        if (inDouble || inSingle) {
            word += c;
            continue;
        }
        if (std::isspace(static_cast<unsigned char>(c))) {
            if (!word.empty()) {
                words.push_back(word);
                word.clear();
            }
            continue;
        }
        word += c;
    }
    if (!word.empty())
        words.push_back(word);
    appendOptions(words);
}

// "t|tempo=d:120" splits at the first '=' into the names "t|tempo" and the rest "d:120", then at
// the first ':' of the rest into type 'd' and default "120". The default may hold further '=' or
// ':' characters and keeps its whitespace. Without a colon it is empty.
int Options::define(const std::string& definition)
{
    const size_t equals = definition.find('=');
    if (definition.empty() || equals == std::string::npos) {
        std::cerr << "Error: no \"=\" in option definition: " << definition << std::endl;
        endProcess(1);
    }
    const std::string names = definition.substr(0, equals);
    const std::string rest = definition.substr(equals + 1);
    const size_t colon = rest.find(':');
    const std::string typeText = withoutWhitespace(rest.substr(0, colon));
    const std::string defaultText = colon == std::string::npos ? std::string() : rest.substr(colon + 1);

    if (typeText.size() != 1) {
        std::cerr << "Error: option type is invalid: " << typeText
                  << " in option definition: " << definition << std::endl;
        endProcess(1);
    }
    const char type = typeText[0];
    // Only 'b' changes how arguments are parsed. The other letters are stored for getType, and the
    // value getters do not check them.
    if (std::string("bcdfis").find(type) == std::string::npos) {
        std::cerr << "Error: unknown option type '" << type << "' in defintion: " << definition
                  << std::endl;
        endProcess(1);
    }

    // The index the register will have once it is pushed at the end. Names enter the table before
    // that push, so until then this index is one past the end of m_registers.
    const int index = static_cast<int>(m_registers.size());
    auto reg = std::make_unique<Option_register>(definition, type, defaultText);

    size_t start = 0;
    // For "t|tempo" the passes start at 0 and 2, and the next start, 8, exceeds the length 7 and
    // ends the loop. Empty names, as in "a||b", are skipped.
    while (start <= names.size()) {
        size_t bar = names.find('|', start);
        if (bar == std::string::npos)
            bar = names.size();
        const std::string name = withoutWhitespace(names.substr(start, bar - start));
        start = bar + 1;
        if (name.empty())
            continue;
        auto found = m_nameTable.find(name);
        if (found != m_nameTable.end()) {
            // The holder may be this very definition ("a|a=b").
            const std::string& holder = found->second == index
                ? definition
                : m_registers[static_cast<size_t>(found->second)]->getDefinition();
            std::cerr << "Option \"" << name << "\" from definition:" << std::endl
                      << '\t' << definition << std::endl
                      << "is already defined in: " << std::endl
                      << '\t' << holder << std::endl;
            endProcess(1);
        }
        m_nameTable[name] = index;
    }
    m_registers.push_back(std::move(reg));
    return index;
}

int Options::define(const std::string& definition, const std::string& description)
{
    const int index = define(definition);
    m_registers[static_cast<size_t>(index)]->setDescription(description);
    return index;
}

// Answers -1 in two cases: "options" while suppressed, and an unknown name while error checking is
// off. Callers must test for it before indexing m_registers. Otherwise an unknown name ends the
// process, whether it came from the command line or from a getter.
int Options::getRegIndex(const std::string& name)
{
    // Tested ahead of the table, so this name acts as a built-in listing request rather than as a
    // defined option.
    if (name == "options") {
        if (m_suppress)
            return -1;
        print(std::cout);
        endProcess(0);
    }
    auto found = m_nameTable.find(name);
    if (found != m_nameTable.end())
        return found->second;
    if (!m_errorCheck)
        return -1;
    std::cerr << "Error: unknown option \"" << name << "\"." << std::endl;
    print(std::cout);
    endProcess(1);
}

bool Options::isBareFlag(const std::string& arg) const
{
    return (arg.size() == 1 && arg[0] == m_flag)
        || (arg.size() == 2 && arg[0] == m_flag && arg[1] == m_flag);
}

// Anything longer than a bare flag that starts with the flag character counts, so "-5" is an
// option named 5, not a number.
bool Options::isOptionArgument(const std::string& arg) const
{
    return arg.size() >= 2 && arg[0] == m_flag && !isBareFlag(arg);
}

// A bare flag moves the caller's index on to the argument it protects; in the other cases the
// index is left alone.
int Options::optionQ(const std::string& arg, int& argIndex) const
{
    if (isOptionArgument(arg))
        return 1;
    if (isBareFlag(arg))
        ++argIndex;
    return 0;
}

void Options::process(int argc, char** argv, int errorCheck, int suppress)
{
    setOptions(argc, argv);
    process(errorCheck, suppress);
}

void Options::xverify(int argc, char** argv, int errorCheck, int suppress)
{
    process(argc, argv, errorCheck, suppress);
}

void Options::xverify(int errorCheck, int suppress)
{
    process(errorCheck, suppress);
}

// Rebuilds the argument list but does not clear the registers, so a value from an earlier run
// stays until it is given again.
void Options::process(int errorCheck, int suppress)
{
    m_errorCheck = errorCheck;
    m_suppress = suppress ? 1 : 0;
    m_argList.clear();
    // An empty vector has no command: the argument list then starts with an
    // empty one so that getArg(0) and getArgCount stay defined.
    m_argList.push_back(m_storedArgs.empty() ? std::string() : m_storedArgs[0]);

    const int count = static_cast<int>(m_storedArgs.size());
    int i = 1;
    while (i < count) {
        const std::string& arg = m_storedArgs[static_cast<size_t>(i)];
        if (isOptionArgument(arg)) {
            int position = 0;
            int running = 0;
            const int start = i;
            // Repeats on one argument while it still holds bundled letters. For "-vt90" with v
            // boolean, the first call handles v and returns the same index, and the second handles
            // t, takes "90" and returns the next index.
            do {
                i = storeOption(i, position, running);
            } while (running && i == start);
        } else if (isBareFlag(arg)) {
            // A lone "-" or "--" is dropped; what follows it is taken as a
            // plain argument even when it looks like an option. With nothing
            // following there is nothing to take.
            if (i + 1 < count)
                m_argList.push_back(m_storedArgs[static_cast<size_t>(i + 1)]);
            i += 2;
        } else {
            m_argList.push_back(arg);
            ++i;
        }
    }
}

// Handles one option name and returns the index of the argument to look at next. The caller keeps
// position and running between calls: position is the offset reached in the argument, and a
// nonzero running means another letter follows in the same one.
int Options::storeOption(int index, int& position, int& running)
{
    const std::string& arg = m_storedArgs[static_cast<size_t>(index)];
    const int length = static_cast<int>(arg.size());
    bool isLong = false;
    std::string name;
    if (running) {
        ++position;
        name = arg.substr(static_cast<size_t>(position), 1);
    } else if (arg[1] == m_flag) {
        isLong = true;
        size_t equals = arg.find('=', 2);
        if (equals == std::string::npos)
            equals = arg.size();
        // In "--tempo=120" the '=' is at 7, so the name is the 5 characters from 2 and position
        // becomes 7. Without '=' position equals the length, which later sends the search for a
        // value to the next argument.
        name = arg.substr(2, equals - 2);
        position = static_cast<int>(equals);
    } else {
        position = 1;
        name = arg.substr(1, 1);
    }

    const int reg = getRegIndex(name);
    // Skips the rest of this argument, bundled letters included. A separate value after it is not
    // consumed and is examined on its own.
    if (reg < 0) {
        m_optionsSeen = 1;
        running = 0;
        return index + 1;
    }
    Option_register& option = *m_registers[static_cast<size_t>(reg)];
    const bool isBoolean = option.getType() == 'b';

    if (isLong && position < length && arg[static_cast<size_t>(position)] == '=') {
        if (isBoolean) {
            std::cerr << "Error: boolean variable cannot have any options: " << name << std::endl;
            endProcess(1);
        }
        ++position;
    }

    if (isBoolean) {
        if (!isLong) {
            // More characters after this letter mean more options in the bundle, so the same index
            // is returned below and the caller loops again.
            running = position + 1 < length ? 1 : 0;
        }
        // For a boolean the stored text is incidental, since getBoolean reads only the flag that
        // setModified raises. The clamp keeps substr from throwing on a start beyond the end.
        option.setModified(arg.substr(static_cast<size_t>(std::min(position, length))));
        return running ? index : index + 1;
    }

    if (!isLong) {
        ++position; // past the option letter
        running = 0;
    }
    int valueIndex = index;
    // Nothing is left in this argument, so the next one is the value, taken whole even if it
    // begins with the flag character: "-t -5" stores "-5".
    if (position >= length) {
        if (index + 1 >= static_cast<int>(m_storedArgs.size())) {
            std::cerr << "Error: last option requires a parameter" << std::endl;
            endProcess(1);
        }
        valueIndex = index + 1;
        position = 0;
    }
    option.setModified(m_storedArgs[static_cast<size_t>(valueIndex)].substr(static_cast<size_t>(position)));
    // One past the argument that held the value: index + 1 for "-t90", index + 2 for "-t 90".
    return valueIndex + 1;
}

// Reports whether a value was set, whatever the option's type; neither the default nor the text
// given plays a part.
int Options::getBoolean(const std::string& name)
{
    const int reg = getRegIndex(name);
    return reg < 0 ? 0 : m_registers[static_cast<size_t>(reg)]->isModified();
}

std::string Options::getString(const std::string& name)
{
    const int reg = getRegIndex(name);
    return reg < 0 ? kUnknownOption : m_registers[static_cast<size_t>(reg)]->getOption();
}

// "0x10" gives 16 and "010" gives 8. "-1" wraps to the largest unsigned value, whose low 32 bits
// come back as -1. Text without leading digits gives 0.
int Options::getInt(const std::string& name)
{
    const std::string text = getString(name);
    // A C integer literal (decimal, 0x hex, leading-0 octal); only its low
    // 32 bits are kept.
    const unsigned long long value = std::strtoull(text.c_str(), nullptr, 0);
    return static_cast<int>(static_cast<uint32_t>(value));
}

double Options::getDouble(const std::string& name)
{
    return std::strtod(getString(name).c_str(), nullptr);
}

float Options::getFloat(const std::string& name)
{
    const double value = getDouble(name);
    // Narrowing a double beyond the float range is undefined; such values
    // become an infinity of their sign.
    if (value > static_cast<double>(FLT_MAX))
        return HUGE_VALF;
    if (value < -static_cast<double>(FLT_MAX))
        return -HUGE_VALF;
    // A NaN fails both comparisons and passes through here still a NaN.
    return static_cast<float>(value);
}

char Options::getChar(const std::string& name)
{
    const std::string text = getString(name);
    return text.empty() ? '\0' : text[0];
}

int Options::getType(const std::string& name)
{
    const int reg = getRegIndex(name);
    return reg < 0 ? -1 : m_registers[static_cast<size_t>(reg)]->getType();
}

// Looks in the table directly, so unlike the getters it can be asked about an unknown name without
// ending the process.
int Options::isDefined(const std::string& name) const
{
    return m_nameTable.count(name) ? 1 : 0;
}

std::string Options::getDefinition(const std::string& name) const
{
    auto found = m_nameTable.find(name);
    if (found == m_nameTable.end())
        return std::string();
    return m_registers[static_cast<size_t>(found->second)]->getDefinition();
}

// Has the same effect as giving the option on the command line: getBoolean then answers 1 for it,
// even if the value is empty.
void Options::setModified(const std::string& name, const std::string& value)
{
    const int reg = getRegIndex(name);
    if (reg >= 0)
        m_registers[static_cast<size_t>(reg)]->setModified(value);
}

// Valid indexes run from 0, the command, to getArgCount(). Before process has run the list is
// empty, so any index ends the process.
const std::string& Options::getArg(int index) const
{
    if (index < 0 || index >= static_cast<int>(m_argList.size())) {
        std::cerr << "Error: argument " << index << " does not exist." << std::endl;
        endProcess(1);
    }
    return m_argList[static_cast<size_t>(index)];
}

// The command is not counted. The result is -1 until process has put a command in the list.
int Options::getArgCount() const
{
    return static_cast<int>(m_argList.size()) - 1;
}

std::string Options::getCommand() const
{
    return m_argList.empty() ? std::string() : m_argList[0];
}

// Joins the stored arguments with single spaces and adds no quotes, so an argument containing
// spaces cannot be told from several. The text is kept after it is first built, and reset clears
// it.
const std::string& Options::getCommandLine()
{
    if (m_commandLine.empty()) {
        for (size_t i = 0; i < m_storedArgs.size(); ++i) {
            if (i > 0)
                m_commandLine += ' ';
            m_commandLine += m_storedArgs[i];
        }
    }
    return m_commandLine;
}

std::ostream& Options::print(std::ostream& out) const
{
    for (const auto& reg : m_registers)
        out << reg->getDefinition() << '\t' << reg->getDescription() << '\n';
    return out;
}

// Lists names in sorted order, as the map keeps them, each with its register index; aliases of one
// option show the same number.
std::ostream& Options::printOptionList(std::ostream& out) const
{
    for (const auto& entry : m_nameTable)
        out << entry.first << '\t' << entry.second << '\n';
    return out;
}

std::ostream& Options::printOptionListBooleanState(std::ostream& out) const
{
    for (const auto& entry : m_nameTable)
        out << entry.first << '\t' << m_registers[static_cast<size_t>(entry.second)]->isModified()
            << '\n';
    return out;
}

std::ostream& Options::printRegister(std::ostream& out) const
{
    for (const auto& reg : m_registers)
        reg->print(out);
    return out;
}

// Registers and name table have to be emptied together, because the table holds indexes into the
// registers. Options must be defined again afterwards. The flag character and the error and
// suppress settings stay as they were.
void Options::reset()
{
    m_registers.clear();
    m_nameTable.clear();
    m_argList.clear();
    m_commandLine.clear();
    m_storedArgs.clear();
    m_extraArgs.clear();
    m_extraArgsCopy.clear();
    m_storedCount = -1;
}
