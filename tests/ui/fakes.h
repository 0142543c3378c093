#pragma once

// Stand-ins for the services a window uses: message boxes that answer from a script, a shell
// that records each hand-over with the pointer showing at that moment (and may fail it), and an end of the
// program that is only noted.

#include "files/error.h"
#include "platform/services.h"
#include "platform/wait_pointer.h"
#include "ui/names_list.h"

#include <QByteArray>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <deque>
#include <vector>

namespace hopolo::test {

struct ShownMessage {
    QString text;
    MessageButtons buttons;
    MessageIcon icon;
};

class ScriptedMessages : public MessageBoxes {
public:
    // Answers given in order; when the script runs out, OK boxes answer Ok, others No.
    std::deque<Answer> answers;
    std::vector<ShownMessage> shown;

    Answer Show(QWidget*, const QString& text, MessageButtons buttons, MessageIcon icon) override
    {
        shown.push_back({text, buttons, icon});
        if (answers.empty())
            return buttons == MessageButtons::Ok ? Answer::Ok : Answer::No;
        const Answer answer = answers.front();
        answers.pop_front();
        return answer;
    }
};

struct HandOver {
    QString target;
    QString workingDir;
    Qt::CursorShape pointer;
};

// The pointer the whole program shows now.
inline Qt::CursorShape PointerShape()
{
    const QCursor* cursor = QGuiApplication::overrideCursor();
    return cursor ? cursor->shape() : Qt::ArrowCursor;
}

class RecordingShell : public Shell {
public:
    std::vector<HandOver> calls;
    int failOnCall = 0; // 1-based; the call that throws, 0 for none
    bool refused = false; // every hand-over fails afterwards, as when no program takes it

    void Execute(const QString& target, const QString& workingDir, Failed failed) override
    {
        calls.push_back({target, workingDir, PointerShape()});
        if (int(calls.size()) == failOnCall)
            throw Error("Die Übergabe an xdg-open ist gescheitert");
        if (refused)
            QTimer::singleShot(0, &pending_, [failed = std::move(failed)] {
                if (failed)
                    failed(Failure::NotTaken);
            });
    }

private:
    QObject pending_; // failures not yet told go with the stand-in
};

// The real busy pointer while a copy waits for another to let go of the list, each wait noted
// with the pointer the program showed as it began.
class RecordingWaits : public files::WaitObserver {
public:
    std::vector<Qt::CursorShape> pointers;
    int ended = 0;

    void WaitBegins() override
    {
        real_.WaitBegins();
        pointers.push_back(PointerShape());
    }
    void WaitEnds() noexcept override
    {
        real_.WaitEnds();
        ++ended;
    }

private:
    WaitPointer real_;
};

class RecordingEnd : public ProgramEnd {
public:
    std::vector<int> statuses;
    void End(int status) override { statuses.push_back(status); }
};

struct FakeServices {
    ScriptedMessages messages;
    RecordingShell shell;
    RecordingEnd end;
    RecordingWaits waiting;
    Services services{messages, shell, end, {}, waiting};
};

inline void WriteFile(const QString& dir, const QString& name, const QByteArray& bytes)
{
    QFile file(QDir(dir).filePath(name));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(file.fileName()));
}

inline QByteArray ReadFile(const QString& dir, const QString& name)
{
    QFile file(QDir(dir).filePath(name));
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray("<missing>");
    return file.readAll();
}

inline QString Utf8(const char* text)
{
    return QString::fromUtf8(text);
}

// The names a list shows, top to bottom.
inline QStringList ListedNames(const NamesList* list)
{
    QStringList names;
    for (int row = 0; row < list->count(); ++row)
        names << list->Text(row);
    return names;
}

} // namespace hopolo::test
