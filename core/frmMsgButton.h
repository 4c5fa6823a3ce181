// A message box that closes itself after a countdown of about 11 seconds, shown modally when the
// link to an instrument is lost during monitoring. Its OK button does nothing: only the countdown
// closes it.
#pragma once

#include <QDialog>
#include <cstdint>

class QLabel;
class QPushButton;
class QTimer;

class frmMsgButton : public QDialog {
public:
    explicit frmMsgButton(QWidget* parent = nullptr);

    // Timer1 fires once, a second after loading, and hands over to Timer2.
    void Timer1_Timer();
    // Every 200 ms: one tick less; the line shows the seconds left; below zero the window closes.
    void Timer2_Timer();
    void cmdClose_Click() {}

    QLabel* lblMain;
    QLabel* lblSub1;
    QLabel* lblSub2;
    QPushButton* cmdClose;
    QTimer* Timer1;
    QTimer* Timer2;

    void reject() override {}  // Escape does not close it

protected:
    void closeEvent(QCloseEvent* event) override;  // nor does the close box

private:
    void Form_Load();
    int32_t countDown = 0;
    bool unloading = false;
};
