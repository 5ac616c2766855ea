/*
 * Gives screen readers a press action on clickable pictures and link labels: a factory installed
 * into Qt's accessibility wraps each in an interface whose press action emits the control's
 * clicked signal, as a click would.
 */
#include "ui/AccessibleControls.h"

#include "ui/ArtPicture.h"
#include "ui/LinkLabel.h"

#include <QAccessibleWidget>

namespace {

// A control that acts when pressed, as a push button or a link.
class PressableControl : public QAccessibleWidget {
public:
    PressableControl(QWidget *control, QAccessible::Role role) : QAccessibleWidget(control, role) {}

    QStringList actionNames() const override
    {
        return QStringList{pressAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString &action) override
    {
        // A disabled control ignores the press, as it ignores clicks.
        if (action == pressAction() && widget()->isEnabled())
            QMetaObject::invokeMethod(widget(), "clicked");
        else
            QAccessibleWidget::doAction(action);
    }
};

QAccessibleInterface *pressableControl(const QString &, QObject *object)
{
    if (auto *picture = qobject_cast<ArtPicture *>(object); picture && picture->isClickable())
        return new PressableControl(picture, QAccessible::Button);
    if (auto *link = qobject_cast<LinkLabel *>(object))
        return new PressableControl(link, QAccessible::Link);
    // Any other object, and a picture never made clickable, gets Qt's default interface.
    return nullptr;
}

} // namespace

void installAccessibleControls()
{
    static bool installed = false;
    if (!installed)
        QAccessible::installFactory(pressableControl);
    installed = true;
}
