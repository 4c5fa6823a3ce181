// The instrument clock window: six fields filled with the PC's date and time, each checked when it
// is left or Enter is pressed in it, sent to the chosen instrument (gSelSerial) with Set.
#pragma once

#include <QDialog>
#include <array>
#include <cstdint>

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

class frmDataTime : public QDialog {
public:
    explicit frmDataTime(QWidget* parent = nullptr);

    // ---- handlers, public so that tests drive them as the user would ----
    void Form_Activate();
    void txtDate_GotFocus(int Index);
    void txtDate_KeyPress(int Index, int& KeyAscii);
    void txtDate_LostFocus(int Index);
    void cmdSet_Click();
    void cmdCancel_Click();

    QFrame* picDateTime;
    QFrame* Line1;
    QFrame* Line2;
    std::array<QLineEdit*, 6> txtDate{};
    QLabel* lblY;
    QLabel* lblM;
    QLabel* lblD;
    QLabel* lblH;
    QLabel* lblN;
    QLabel* lblS;
    QPushButton* cmdSet;
    QPushButton* cmdCancel;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Form_Load();
    void setCaptions();
    void checkField(int Index);

    std::array<int16_t, 6> savedText{};
    bool activated_ = false;
    bool checking_ = false;
};

// The main window's Date-Time command: the window shown modally for gSelSerial.
void ShowClockWindow();
