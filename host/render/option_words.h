#pragma once
// The words of fxhost's command lines, as every command reads them: "--name=value" split, help asked for, an
// unknown option answered with the nearest one, a value checked, and an option's lines in a command's help.
#include <string>
#include <vector>

// "--name=value" split into its name and value; any other word is its own name, without a value.
bool SplitInlineValue(const std::string& word, std::string* name, std::string* value);
// -h or --help.
bool IsHelp(const std::string& word);
// -h or --help among argv[first] on.
bool HelpAsked(int argc, char** argv, int first);
// "unknown option NAME: did you mean NEAREST? (HELP lists them)", the question only where one of options is near
// enough to be a typo.
std::string UnknownOptionText(const std::string& name, const std::vector<std::string>& options,
                              const std::string& help);
// A whole number from low to high, as the whole text.
bool WholeNumber(const char* text, double low, double high, double* number);
// *error = message; false, for an option's check to return.
bool Refuse(std::string* error, const std::string& message);
// One option's lines in a command's help: its names, then its help wrapped in a column.
std::string OptionHelp(const std::string& names, const std::string& help);
