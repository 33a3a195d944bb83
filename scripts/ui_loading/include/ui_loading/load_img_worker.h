#pragma once
// Reads the loop and end frame sets on the loader thread.
#include <QObject>

class Loading_UI;

class Load_img_worker : public QObject {
    Q_OBJECT
public:
    explicit Load_img_worker(Loading_UI* p) : QObject(nullptr), p(p) {}
    Loading_UI* p;

public Q_SLOTS:
    void run();
};
