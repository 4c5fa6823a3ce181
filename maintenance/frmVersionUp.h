// The version-up wizard: writes a new program image into the one instrument that started in
// program version-up mode. One step button whose caption names the next step:
// "Next" -> "File designation" -> "Run".
#pragma once

#include <QDialog>
#include <cstdint>
#include <string>
#include <vector>

class QFrame;
class QLabel;
class QPushButton;

class frmVersionUp : public QDialog {
public:
    explicit frmVersionUp(QWidget* parent = nullptr);

    void cmdNext_Click();
    void cmdCancel_Click();

    // 2 when the instrument answered MET without "ERR" (the KM-5568 family), otherwise 0.
    int32_t updateMeterType = 0;
    int32_t imageSize() const;

    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label6;
    QFrame* Frame1;
    QLabel* lblCCap;
    QLabel* imgCaution;
    QLabel* Label3;
    QLabel* Label4;
    QLabel* Label5;
    QPushButton* cmdNext;
    QPushButton* cmdCancel;

    // Refused while the program write runs.
    void reject() override;

private:
    void Form_Load();
    void setCaptions();
    bool readProgramFile(const std::string& path);
    void runWrite();

    std::vector<uint8_t> prgBuffer;
};
