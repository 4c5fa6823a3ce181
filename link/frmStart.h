// The start dialog: runs the connection sequence with its text box as the log, then lists the
// connected instruments with their clocks (refreshed every second) and sets the clocks of the
// ticked ones from the PC clock. It hands back gConnectResult and gStartOK (1 only through OK).
#pragma once

#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;

class frmStart : public QDialog {
    Q_OBJECT
public:
    explicit frmStart(QWidget* parent = nullptr);
    ~frmStart() override;

    // Event handlers, public so that tests drive them as the user and the timer would.
    // Runs once, when the dialog is first shown: the connection sequence and the list.
    void Form_Activate();
    void cmdSet_Click();
    void cmdOK_Click();
    void tmrDateTime_Timer();

    // True while the connection sequence runs (nothing may close the dialog then).
    bool connecting() const;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void reject() override;

private:
    void setCaptions();
    void placeControls();
    void setButtonsEnabled(bool enabled);
    // Column 2 of an item from the status reply just received.
    void showMeterClock(QTreeWidgetItem* item);

    QLabel* lblProduct_ = nullptr;
    QLabel* lblVersion_ = nullptr;
    QLabel* lblMaker_ = nullptr;
    QPlainTextEdit* txtComment_ = nullptr;
    QTreeWidget* lvwCnnt5534_ = nullptr;
    QPushButton* cmdSet_ = nullptr;
    QPushButton* cmdOK_ = nullptr;
    QTimer* tmrDateTime_ = nullptr;
    bool activated_ = false;
};

// Shows the start dialog modally (start-up's showStartDialog step).
void ShowStartDialog();
