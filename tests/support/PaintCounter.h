#pragma once

#include "common/AsyncTask.h"

#include <QEvent>
#include <QObject>
#include <QWidget>

// Counts the paint events a widget receives while the program waits for blocking work:
// proof that the window keeps repainting during a slow call or transfer.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget *widget) { widget->installEventFilter(this); }
    int paintsWhileBusy = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && AsyncTask::busy())
            ++paintsWhileBusy;
        return false;
    }
};
