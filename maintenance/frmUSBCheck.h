// The in-house adjustment window, reached only through the version window's hidden entrance: the
// zero and full-scale adjustment of each channel and range of one instrument, a console for single
// raw commands, the serial-number write and the program write. Its texts are fixed Japanese texts
// in both editions.
#pragma once

#include <QDialog>
#include <functional>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenuBar;
class QPlainTextEdit;
class QPushButton;
class QTabBar;

class frmUSBCheck : public QDialog {
public:
    explicit frmUSBCheck(QWidget* parent = nullptr);

    void cmdAdjust_Click(int Index);
    void cmdColorClear_Click();
    void tbsCh_Click();
    void cndSer_Click();
    void cmdSend_Click();
    // Returns true when the key was taken (Enter runs the send).
    bool txtSendBox_KeyPress(int KeyAscii);
    void cmdSer_Click();
    void cmdPrgWrite_Click();
    void cmdManRes_Click();
    void mnuHelp_Click() {}

    void done(int result) override;
    // Refused while the program write runs.
    void reject() override;

    // ---- window state ----
    int32_t adjSerial = 0;
    int32_t adjChannel = 1;
    int32_t curRange = -1;
    std::array<std::array<int16_t, 5>, 59> adjDone{};     // [item][channel 1..4]
    std::array<std::array<int32_t, 5>, 59> zeroValues{};  // [item][channel 1..4]
    int32_t prgLoaded = 0;
    std::array<uint8_t, 64> replyBytes{};

    // ---- controls ----
    QMenuBar* menuBar;
    QLabel* lblMeter;
    QLabel* lblSer;
    QPushButton* cndSer;
    QGroupBox* Frame7;
    QLineEdit* txtSer;
    QPushButton* cmdSer;
    QPushButton* cmdPrgWrite;
    QGroupBox* fraAdjust;
    QTabBar* tbsCh;
    QLabel* lblTab;
    QCheckBox* chkx10;
    QPushButton* cmdColorClear;
    std::array<QPushButton*, 59> cmdAdjust{};
    std::array<QLabel*, 10> lblColumn{};
    QLineEdit* txtSendBox;
    QPushButton* cmdSend;
    QPlainTextEdit* txtMain;
    QPlainTextEdit* txtSub;
    QPushButton* cmdManRes;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The console's Send, given by the button or by Enter in the box (waits for the monitor cycle).
    std::function<void()> sendCommand_;

    void Form_Load();
    void Form_Unload();
    void adoptMeter(int slot);
    void sendAdjust(int index);
    // Switches the instrument to the range of a zero item; false when the item has no range or the
    // instrument refused the switch (the range stays as it was, nothing more is to be sent).
    bool changeRange(int item);
    void clearAdjustMarks(int ch);
    void clearZeroValues(int ch);
    void showAdjustMarks();
    void setZeroButtonsSingle();
    void setZeroButtonsPlusMinus();
    void showCommStatus(int code);
    void showReplyDump();
    bool readProgramFile(const std::string& path);
    void writeProgram();
    void log(const std::string& line);
    int16_t adjMeterType() const;

    std::vector<uint8_t> prgBuffer;
    bool unloaded_ = false;
};
