// Checks a shown window as a reader sees it: every visible label, push button, check box, radio
// button, tool button caption and group title shows its whole text inside its box (and inside every
// box around it), and no two visible sibling controls overlap unless one contains the other.
// Texts are measured with each widget's own font; what counts is the ink of the glyphs, so a label
// a little lower than the font's line height passes as long as no glyph is cut.
#pragma once

#include <QAbstractButton>
#include <QAction>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionGroupBox>
#include <QTabBar>
#include <QTextDocument>
#include <QToolBar>
#include <QToolButton>
#include <QWidget>
#include <algorithm>
#include <functional>
#include <vector>

namespace layoutcheck {

// How a control is named in a failure: class, text and place, and the chain of boxes it sits in.
inline QString Describe(const QWidget* w) {
    QString text;
    if (auto* l = qobject_cast<const QLabel*>(w)) text = l->text();
    else if (auto* b = qobject_cast<const QAbstractButton*>(w)) text = b->text();
    else if (auto* g = qobject_cast<const QGroupBox*>(w)) text = g->title();
    QString out = QString::fromLatin1(w->metaObject()->className());
    if (!w->objectName().isEmpty()) out += " " + w->objectName();
    if (!text.isEmpty()) out += " \"" + text.left(60).replace('\n', "\\n") + "\"";
    const QRect g = w->geometry();
    out += QString(" at (%1,%2) %3x%4").arg(g.x()).arg(g.y()).arg(g.width()).arg(g.height());
    for (const QWidget* p = w->parentWidget(); p && !p->isWindow(); p = p->parentWidget()) {
        if (auto* gb = qobject_cast<const QGroupBox*>(p); gb && !gb->title().isEmpty()) {
            out += " in group \"" + gb->title() + "\"";
            break;
        }
    }
    return out;
}

// A text as drawn: "&&" shows one ampersand, a single "&" marks the mnemonic and is not drawn.
inline QString Shown(QString text) {
    text.replace("&&", QChar(0xE000));
    text.remove('&');
    text.replace(QChar(0xE000), '&');
    return text;
}

// The ink of `text` drawn with `flags` inside `box`, as QPainter places it (lines split at "\n").
inline QRect InkRect(const QFontMetrics& fm, const QRect& box, int flags, const QString& text) {
    const QRect logical = fm.boundingRect(box, flags, text);
    if (text.trimmed().isEmpty()) return {};
    const QStringList lines = (flags & Qt::TextWordWrap) ? QStringList() : text.split('\n');
    int left = lines.isEmpty() ? logical.left() : logical.right();
    int right = lines.isEmpty() ? logical.right() : logical.left();
    for (const QString& line : lines) {
        if (line.trimmed().isEmpty()) continue;
        const int advance = fm.horizontalAdvance(line);
        int x = logical.left();
        if (flags & Qt::AlignRight) x = logical.right() + 1 - advance;
        else if (flags & Qt::AlignHCenter) x = logical.left() + (logical.width() - advance) / 2;
        // Across, text is laid out by its advance; glyph overhangs beyond it are a pixel at most.
        left = std::min(left, x);
        right = std::max(right, x + advance - 1);
    }
    // Vertically the first line's glyphs start below the line's top by the unused ascent, the
    // last line's end above its bottom by the unused descent.
    const QRect tightAll = fm.tightBoundingRect(QString(text).replace('\n', ' '));
    const int top = logical.top() + fm.ascent() + tightAll.top();
    const int bottom = logical.bottom() - fm.descent() + tightAll.bottom() + 1;
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

// A part of a group as its style places it.
inline QRect GroupPart(const QGroupBox* g, QStyle::SubControl part) {
    QStyleOptionGroupBox opt;
    opt.initFrom(g);
    opt.text = g->title();
    opt.lineWidth = 1;
    opt.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    return g->style()->subControlRect(QStyle::CC_GroupBox, &opt, part, g);
}

// The inside of a box that clips what lies in it: within a group, inside the frame's lines.
inline QRect InsideOf(const QWidget* box) {
    if (auto* g = qobject_cast<const QGroupBox*>(box)) {
        // A group whose title is blank gets its caption from a control laid over the title.
        if (g->title().trimmed().isEmpty()) return g->rect();
        const QRect frame = GroupPart(g, QStyle::SC_GroupBoxFrame);
        const int line = g->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, g);
        return frame.adjusted(line, line, -line, -line);
    }
    return box->contentsRect();
}

// How far two neighbouring controls may share their edges (twips rounded to pixels) without
// counting as lying over each other.
constexpr int kEdgePixels = 2;

// Two controls a window's design lays over each other on purpose.
using DesignedOverlap = std::function<bool(const QWidget*, const QWidget*)>;

class Checker {
public:
    explicit Checker(QString windowName, DesignedOverlap designed = {})
        : window_(std::move(windowName)), designed_(std::move(designed)) {}

    void checkWindow(QWidget* window) {
        visit(window, window);
        checkOverlaps(window, window);
    }
    const std::vector<QString>& failures() const { return failures_; }

private:
    void fail(const QWidget* w, const QString& what) { failures_.push_back(window_ + ": " + Describe(w) + ": " + what); }

    // The ink must lie inside `inside` (widget coordinates) and inside every box around the widget.
    void checkInk(const QWidget* w, const QRect& ink, const QRect& inside, QWidget* top) {
        if (ink.isEmpty()) return;
        // Glyph boxes as the font reports them may be a pixel generous on any side.
        const auto fits = [](const QRect& area, const QRect& r) { return area.adjusted(-1, -1, 1, 1).contains(r); };
        if (!fits(inside, ink)) {
            fail(w, QString("text needs %1x%2 at (%3,%4), the box shows (%5,%6) %7x%8")
                        .arg(ink.width()).arg(ink.height()).arg(ink.x()).arg(ink.y())
                        .arg(inside.x()).arg(inside.y()).arg(inside.width()).arg(inside.height()));
            return;
        }
        for (const QWidget* p = w->parentWidget(); p; p = p->parentWidget()) {
            const QRect mapped(w->mapTo(p, ink.topLeft()), ink.size());
            const QRect area = qobject_cast<const QGroupBox*>(p) || qobject_cast<const QFrame*>(p) ? InsideOf(p) : p->rect();
            if (!fits(area, mapped)) {
                fail(w, QString("text runs out of the box around it (%1 %2): (%3,%4) %5x%6 outside (%7,%8) %9x%10")
                            .arg(QString::fromLatin1(p->metaObject()->className()), p->objectName())
                            .arg(mapped.x()).arg(mapped.y()).arg(mapped.width()).arg(mapped.height())
                            .arg(area.x()).arg(area.y()).arg(area.width()).arg(area.height()));
                return;
            }
            if (p == top) break;
        }
    }

    void checkLabel(QLabel* l, QWidget* top) {
        if (l->text().isEmpty() || !l->pixmap().isNull()) return;
        QRect box = l->contentsRect().adjusted(l->margin(), l->margin(), -l->margin(), -l->margin());
        const QFontMetrics fm(l->font());
        const bool rich = l->textFormat() == Qt::RichText ||
                          (l->textFormat() == Qt::AutoText && Qt::mightBeRichText(l->text()));
        if (rich) {
            QTextDocument doc;
            doc.setDefaultFont(l->font());
            doc.setDocumentMargin(0);
            doc.setHtml(l->text());
            if (l->wordWrap()) doc.setTextWidth(box.width());
            const QSizeF need(doc.idealWidth(), doc.size().height());
            if (need.width() > box.width() + 1 || need.height() > box.height() + 1)
                fail(l, QString("text needs %1x%2, the box has %3x%4")
                            .arg(need.width()).arg(need.height()).arg(box.width()).arg(box.height()));
            return;
        }
        if (l->wordWrap()) {
            const QRect wrapped = QFontMetrics(l->font()).boundingRect(box, LabelFlags(l), LabelText(l));
            if (wrapped.width() > box.width() + 1) fail(l, "a word is wider than the box");
        }
        checkInk(l, LabelInk(l), l->rect(), top);
    }

    // A label draws "&" as it stands unless it names a buddy.
    static QString LabelText(const QLabel* l) { return l->buddy() ? Shown(l->text()) : l->text(); }
    static int LabelFlags(const QLabel* l) {
        return static_cast<int>(l->alignment()) | Qt::TextExpandTabs | (l->wordWrap() ? Qt::TextWordWrap : 0);
    }
    // The ink of a plain-text label in its own coordinates; empty for pictures and rich text.
    static QRect LabelInk(const QLabel* l) {
        if (l->text().isEmpty() || !l->pixmap().isNull() || l->textFormat() == Qt::RichText ||
            (l->textFormat() == Qt::AutoText && Qt::mightBeRichText(l->text())))
            return {};
        const QRect box = l->contentsRect().adjusted(l->margin(), l->margin(), -l->margin(), -l->margin());
        return InkRect(QFontMetrics(l->font()), box, LabelFlags(l), LabelText(l));
    }

    void checkButton(QAbstractButton* b, QWidget* top) {
        const QString text = Shown(b->text());
        if (text.isEmpty()) return;
        const QFontMetrics fm(b->font());
        QRect box;
        int flags = Qt::AlignVCenter | Qt::TextShowMnemonic;
        // The part of the button the style gives its text.
        const auto contents = [b](QStyle::SubElement part) {
            QStyleOptionButton opt;
            opt.initFrom(b);
            opt.text = b->text();
            opt.icon = b->icon();
            opt.iconSize = b->iconSize();
            return b->style()->subElementRect(part, &opt, b);
        };
        if (auto* p = qobject_cast<QPushButton*>(b)) {
            box = contents(QStyle::SE_PushButtonContents);
            if (!p->icon().isNull()) box.setLeft(box.left() + p->iconSize().width() + 4);
            flags |= Qt::AlignHCenter;
        } else if (qobject_cast<QCheckBox*>(b)) {
            box = contents(QStyle::SE_CheckBoxContents);
            flags |= Qt::AlignLeft;
        } else if (qobject_cast<QRadioButton*>(b)) {
            box = contents(QStyle::SE_RadioButtonContents);
            flags |= Qt::AlignLeft;
        } else if (auto* t = qobject_cast<QToolButton*>(b)) {
            if (t->toolButtonStyle() == Qt::ToolButtonIconOnly) return;
            // A caption under or beside the icon: only its width is at stake.
            const int need = fm.horizontalAdvance(text) +
                             (t->toolButtonStyle() == Qt::ToolButtonTextBesideIcon ? t->iconSize().width() + 4 : 0);
            if (need > t->contentsRect().width())
                fail(t, QString("caption needs %1 pixels, the button has %2").arg(need).arg(t->contentsRect().width()));
            return;
        } else {
            return;
        }
        if (fm.horizontalAdvance(text) > box.width()) {
            fail(b, QString("text needs %1 pixels, the button shows %2").arg(fm.horizontalAdvance(text)).arg(box.width()));
            return;
        }
        checkInk(b, InkRect(fm, box, flags, text), b->rect(), top);
    }

    void checkGroupTitle(QGroupBox* g) {
        if (g->title().isEmpty()) return;
        const QRect label = GroupPart(g, QStyle::SC_GroupBoxLabel);
        const int need = QFontMetrics(g->font()).horizontalAdvance(Shown(g->title()));
        if (!g->rect().contains(label) || need > label.width())
            fail(g, QString("title needs %1 pixels, the group is %2 wide").arg(need).arg(g->width()));
    }

    static bool Composite(const QWidget* w) {
        return qobject_cast<const QAbstractScrollArea*>(w) && !qobject_cast<const QMdiArea*>(w) ? true
               : qobject_cast<const QComboBox*>(w) || qobject_cast<const QAbstractSpinBox*>(w) ||
                     qobject_cast<const QTabBar*>(w) || qobject_cast<const QMenuBar*>(w) ||
                     qobject_cast<const QToolBar*>(w) || qobject_cast<const QAbstractButton*>(w);
    }

    // A control placed wholly outside its window (kept there out of sight) is not read.
    static bool OutOfSight(const QWidget* w, const QWidget* top) {
        const QRect inTop(w->mapTo(top, QPoint(0, 0)), w->size());
        return !top->rect().intersects(inTop);
    }

    // Every item of a menu bar shows on the bar, none pushed behind its overflow button.
    void checkMenuBar(QMenuBar* bar) {
        for (QAction* a : bar->actions()) {
            if (!a->isVisible() || a->isSeparator()) continue;
            const QRect item = bar->actionGeometry(a);
            if (item.isEmpty() || !bar->rect().contains(item))
                fail(bar, QString("item \"%1\" does not show on a bar %2 high (it needs %3)")
                              .arg(Shown(a->text())).arg(bar->height()).arg(bar->sizeHint().height()));
        }
    }

    void visit(QWidget* w, QWidget* top) {
        if (w != top && OutOfSight(w, top)) return;
        if (auto* m = qobject_cast<QMenuBar*>(w)) checkMenuBar(m);
        if (auto* l = qobject_cast<QLabel*>(w)) checkLabel(l, top);
        else if (auto* b = qobject_cast<QAbstractButton*>(w)) checkButton(b, top);
        else if (auto* g = qobject_cast<QGroupBox*>(w)) checkGroupTitle(g);
        if (Composite(w)) return;
        for (QObject* o : w->children()) {
            auto* child = qobject_cast<QWidget*>(o);
            if (child && !child->isWindow() && child->isVisible()) visit(child, top);
        }
    }

    // What a control covers in its parent: a transparent label only its text, other controls
    // their box.
    static QRect Footprint(const QWidget* w) {
        auto* l = qobject_cast<const QLabel*>(w);
        if (!l || l->autoFillBackground() || l->frameShape() != QFrame::NoFrame) return w->geometry();
        return LabelInk(l).translated(w->pos());
    }

    // What the user reads or operates: texts, buttons, input boxes, lists and groups.
    static bool Control(const QWidget* w) {
        return qobject_cast<const QLabel*>(w) || qobject_cast<const QAbstractButton*>(w) ||
               qobject_cast<const QLineEdit*>(w) || qobject_cast<const QComboBox*>(w) ||
               qobject_cast<const QAbstractSpinBox*>(w) || qobject_cast<const QAbstractScrollArea*>(w) ||
               qobject_cast<const QGroupBox*>(w);
    }

    // A label laid across the top edge of a frame, inside its width, is the frame's caption.
    static bool CaptionOnBorder(const QWidget* caption, const QWidget* frame) {
        if (!qobject_cast<const QLabel*>(caption) || !qobject_cast<const QFrame*>(frame) ||
            qobject_cast<const QLabel*>(frame))
            return false;
        const QRect c = caption->geometry(), f = frame->geometry();
        return c.top() < f.top() && c.bottom() > f.top() && c.bottom() < f.top() + c.height() &&
               c.left() >= f.left() && c.right() <= f.right();
    }

    // Siblings in one box may touch but not overlap, unless one lies wholly inside the other.
    void checkOverlaps(QWidget* w, QWidget* top) {
        if (Composite(w)) return;
        std::vector<QWidget*> kids;
        for (QObject* o : w->children()) {
            auto* child = qobject_cast<QWidget*>(o);
            if (child && !child->isWindow() && child->isVisible() && !OutOfSight(child, top)) kids.push_back(child);
        }
        const bool own = !qobject_cast<QMdiArea*>(w) && !qobject_cast<QMdiSubWindow*>(w);
        for (size_t i = 0; own && i < kids.size(); ++i) {
            if (kids[i]->objectName().startsWith("qt_")) continue;
            for (size_t j = i + 1; j < kids.size(); ++j) {
                if (kids[j]->objectName().startsWith("qt_")) continue;
                const QRect a = Footprint(kids[i]), b = Footprint(kids[j]);
                if (a.isEmpty() || b.isEmpty()) continue;
                if (!a.intersects(b) || a.contains(b) || b.contains(a)) continue;
                // Controls laid side by side in twips may share their edge pixels after rounding.
                const QRect both = a.intersected(b);
                if (both.width() <= kEdgePixels || both.height() <= kEdgePixels) continue;
                if (CaptionOnBorder(kids[i], kids[j]) || CaptionOnBorder(kids[j], kids[i])) continue;
                if (designed_ && (designed_(kids[i], kids[j]) || designed_(kids[j], kids[i]))) continue;
                failures_.push_back(window_ + ": " + Describe(kids[i]) + " overlaps " + Describe(kids[j]));
            }
        }
        // A control reaching past the edge of its box is cut there (a text box loses its border).
        for (QWidget* k : kids) {
            if (!own || k->objectName().startsWith("qt_") || !Control(k)) continue;
            const QRect covered = Footprint(k);
            if (!covered.isEmpty() && !w->rect().adjusted(-1, -1, 1, 1).contains(covered))
                failures_.push_back(window_ + ": " + Describe(k) + " is cut by the edge of its box " +
                                    QString::fromLatin1(w->metaObject()->className()) +
                                    QString(" (%1x%2)").arg(w->width()).arg(w->height()));
        }
        for (QWidget* k : kids) checkOverlaps(k, top);
    }

    QString window_;
    DesignedOverlap designed_;
    std::vector<QString> failures_;
};

// Every failure of a shown window, one line each.
inline std::vector<QString> Check(QWidget* window, const QString& name, DesignedOverlap designed = {}) {
    Checker c(name, std::move(designed));
    c.checkWindow(window);
    return c.failures();
}

}  // namespace layoutcheck
