// The version-up wizard: writes a new program image into the one instrument that started in
// program version-up mode. One step button whose caption names the next step:
// "Next" -> "File designation" -> "Run".
#pragma once

#include <QDialog>
#include <QString>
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

    // Asks the instrument its family (MET), once, with the wizard busy and saying what it waits
    // for; run when the wizard is first shown.
    void askFamily();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Form_Load();
    void setCaptions();
    bool readProgramFile(const std::string& path);
    void runWrite();

    // The first two status lines say that the wizard waits for the instrument while it lives,
    // and show what they showed before once it ends.
    class WaitingLines {
    public:
        explicit WaitingLines(frmVersionUp& window);
        ~WaitingLines();
        WaitingLines(const WaitingLines&) = delete;
        WaitingLines& operator=(const WaitingLines&) = delete;

    private:
        frmVersionUp& window_;
        QString line1_, line2_;
    };

    std::vector<uint8_t> prgBuffer;
    bool familyAsked_ = false;
};
