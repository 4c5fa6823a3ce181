// The settings list window: for one instrument (gSelSerial), everything it reports about itself,
// as a column of names and a column of values, one item per line, and a close button. Modal; the
// main window switches its status timer off around it.
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;
class QScrollArea;
class QWidget;

class frmList : public QDialog {
public:
    // Loads the window: with gDialogResult 1 it asks the instrument and builds both columns.
    explicit frmList(QWidget* parent = nullptr);

    void cmdClose_Click();

    QScrollArea* picList;
    QLabel* lblList;
    QLabel* lblData;
    QPushButton* cmdClose;

private:
    void Form_Load();
    void setCaptions();
    void viewMeterList();
};

// The main window's settings-list command: the window shown modally, then released.
void ShowSettingsList();
