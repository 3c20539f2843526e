// Command-line option registry of the MIDI file library.
//
// A program defines its options with one-line definitions such as
// "t|tempo=d:120" (names and aliases, a type letter, a default), hands the
// registry its argument vector and reads the values back with typed getters;
// the arguments that are not options form the argument list.
//
// Every error the registry meets ends the process (status 1; the name
// "options" prints the definitions and ends it with status 0). That makes it
// a tool for command-line programs only: no code of the desktop application
// may call it.
#pragma once

#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

// One defined option: its definition text, description, default and the value
// given on the command line.
class Option_register {
public:
    Option_register();
    Option_register(const std::string& definition, char type, const std::string& defaultOption);
    Option_register(const std::string& definition, char type, const std::string& defaultOption,
                    const std::string& modifiedOption);

    void setDefinition(const std::string& text) { m_definition = text; }
    void setDescription(const std::string& text) { m_description = text; }
    void setDefault(const std::string& text) { m_default = text; }
    void setType(char type) { m_type = type; }
    void setModified(const std::string& value);
    void clearModified();
    // Empties the definition, default and modified value; the description,
    // the modified flag and the type stay.
    void reset();

    const std::string& getDefinition() const { return m_definition; }
    const std::string& getDescription() const { return m_description; }
    const std::string& getDefault() const { return m_default; }
    const std::string& getModified() const { return m_modified; }
    int isModified() const { return m_modifiedFlag; }
    int getType() const { return m_type; }
    // The modified value once one was given, else the default.
    const std::string& getOption() const;

    std::ostream& print(std::ostream& out) const;

private:
    std::string m_definition;
    std::string m_description;
    std::string m_default;
    std::string m_modified;
    int m_modifiedFlag = 0;
    char m_type = 's';
};

class Options {
public:
    Options();
    Options(int argc, char** argv);
    ~Options();
    Options(const Options&) = delete;
    Options& operator=(const Options&) = delete;

    // Argument vectors. Element 0 is the command.
    void setOptions(int argc, char** argv);
    void appendOptions(int argc, char** argv);
    void appendOptions(const std::vector<std::string>& args);
    // Splits the text into words (quotes group, backslashes stay) and
    // appends them.
    void appendOptions(const std::string& text);

    // Defines an option from "names=type:default"; returns its register index.
    int define(const std::string& definition);
    int define(const std::string& definition, const std::string& description);

    void process(int argc, char** argv, int errorCheck = 1, int suppress = 0);
    void process(int errorCheck = 1, int suppress = 0);
    void xverify(int argc, char** argv, int errorCheck = 1, int suppress = 0);
    void xverify(int errorCheck = 1, int suppress = 0);

    // Typed values. A boolean is true exactly when the option was given.
    int getBoolean(const std::string& name);
    int getInt(const std::string& name);
    int getInteger(const std::string& name) { return getInt(name); }
    double getDouble(const std::string& name);
    float getFloat(const std::string& name);
    char getChar(const std::string& name);
    std::string getString(const std::string& name);

    int getType(const std::string& name);
    int isDefined(const std::string& name) const;
    std::string getDefinition(const std::string& name) const;
    void setModified(const std::string& name, const std::string& value);

    // The argument list: the command, then every argument that is not an
    // option.
    const std::string& getArg(int index) const;
    const std::string& getArgument(int index) const { return getArg(index); }
    int getArgCount() const;
    int getArgumentCount() const { return getArgCount(); }
    const std::vector<std::string>& getArgList() const { return m_argList; }
    const std::vector<std::string>& getArgumentList() const { return m_argList; }
    std::string getCommand() const;
    const std::string& getCommandLine();

    int argc() const { return m_storedCount; }
    const std::vector<std::string>& argv() const { return m_storedArgs; }

    char getFlag() const { return m_flag; }
    void setFlag(char flag) { m_flag = flag; }
    int optionsArg() const { return m_optionsSeen; }
    int optionQ(const std::string& arg, int& argIndex) const;

    std::ostream& print(std::ostream& out) const;
    std::ostream& printOptionList(std::ostream& out) const;
    std::ostream& printOptionListBooleanState(std::ostream& out) const;
    std::ostream& printRegister(std::ostream& out) const;

    void reset();

private:
    int getRegIndex(const std::string& name);
    int storeOption(int index, int& position, int& running);
    bool isOptionArgument(const std::string& arg) const;
    bool isBareFlag(const std::string& arg) const;
    void storeArguments(const std::vector<std::string>& args, bool append);

    int m_errorCheck = 1;
    int m_storedCount = -1;
    std::vector<std::string> m_storedArgs;
    std::string m_commandLine;
    char m_flag = '-';
    std::vector<std::string> m_argList;
    std::vector<std::unique_ptr<Option_register>> m_registers;
    std::map<std::string, int> m_nameTable;
    int m_suppress = 0;
    int m_optionsSeen = 0;
    // Two more copies of the argument texts, kept beside the stored arguments.
    std::vector<std::string> m_extraArgs;
    std::vector<std::string> m_extraArgsCopy;
};
