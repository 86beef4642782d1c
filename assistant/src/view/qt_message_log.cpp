/*
 * Turns what Qt hands its message handler into one line of text and a severity, and streams the
 * text into a framework log record.
 */
#include "view/qt_message_log.h"

#include "vorn/application/log_hook.h"

QString QtMessageRecord(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    QString label;
    switch (type) {
        case QtDebugMsg:
            label = "Debug:";
            break;
        case QtWarningMsg:
            label = "Warning:";
            break;
        case QtCriticalMsg:
            label = "Critical:";
            break;
        case QtFatalMsg:
            label = "Fatal:";
            break;
        // QtInfoMsg lands here: its label stays empty, so the record begins with a space.
        default:
            break;
    }
    const QString location =
        QString("File:(%1) Line:(%2)").arg(QString::fromUtf8(context.file)).arg(context.line);
    // The three-argument arg replaces all places in one pass, so a "%1" inside the message stays
    // as it is.
    return QString("%1 %2 %3").arg(label, location, message);
}

int QtMessageSeverity(QtMsgType type) {
    return type == QtCriticalMsg || type == QtFatalMsg ? Vorn::LogError : Vorn::LogInfo;
}

void outputMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    ::Vorn::HookLogRecord("main", __LINE__, "outputMessage", QtMessageSeverity(type)).Stream()
        << QtMessageRecord(type, context, message).toStdString();
}
