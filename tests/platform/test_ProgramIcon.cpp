// Every window of the program carries the program's icon, set in one place: top-level windows,
// dialogs and the windows inside the main window's work area (which otherwise show the toolkit's
// logo in their title bars).
#include <QApplication>
#include <QDialog>
#include <QIcon>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QStyle>
#include <QStyleOptionTitleBar>
#include <gtest/gtest.h>

#include "platform/qt/QtServices.h"

namespace {

TEST(ProgramIcon, EveryKindOfWindowShowsTheProgramsIconAfterTheLookIsInstalled) {
    // A window that exists before the look is installed takes the icon as well.
    QMainWindow main;
    auto* area = new QMdiArea(&main);
    main.setCentralWidget(area);
    QMdiSubWindow* child = area->addSubWindow(new QWidget);
    main.show();
    child->show();
    platform::qt::InstallProgramLook();
    QDialog dialog;
    dialog.show();
    QMdiSubWindow* later = area->addSubWindow(new QWidget);
    later->show();
    QApplication::processEvents();

    const QImage expected = platform::qt::ProgramIcon().pixmap(16, 16).toImage();
    ASSERT_FALSE(expected.isNull());
    struct Case {
        const char* name;
        QWidget* window;
    } cases[] = {{"main window", &main}, {"dialog", &dialog}, {"work-area window", child}, {"later one", later}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.window->windowIcon().pixmap(16, 16).toImage(), expected);
    }
    // The toolkit's logo is not what the work-area windows paint in their title bars.
    const QImage logo = child->style()->standardIcon(QStyle::SP_TitleBarMenuButton).pixmap(16, 16).toImage();
    EXPECT_NE(child->windowIcon().pixmap(16, 16).toImage(), logo);
}

}  // namespace
