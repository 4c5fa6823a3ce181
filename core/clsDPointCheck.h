// The start-up check that the user's locale writes decimal numbers with ".": the program's files
// and settings texts depend on it.
#pragma once

#include <cstdint>
#include <string>

class clsDPointCheck {
public:
    // 0 Japanese warning, 1 English; any other value keeps the warning chosen before.
    void SetLanguage(int16_t nJPorEN);
    // result := False (0) when the decimal symbol is "."; otherwise the warning is shown, titled with
    // the executable's name, and result := True (-1): the program then ends.
    void Check(int16_t& result);

private:
    bool isPointDecimal();
    std::string getDecimalSymbol();
    std::string warningText;
};

// The name of the running executable without folder and extension.
std::string ExecutableName();
