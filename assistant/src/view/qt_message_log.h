#pragma once

#include <QString>
#include <QtGlobal>

// The record text of a Qt message: "<label> File:(<file>) Line:(<line>) <message>".
QString QtMessageRecord(QtMsgType type, const QMessageLogContext& context, const QString& message);
// The framework log severity of a Qt message: critical and fatal ones are errors (3), every other
// one routine information (1).
int QtMessageSeverity(QtMsgType type);

// The Qt message handler: every Qt message becomes one framework log record.
void outputMessage(QtMsgType type, const QMessageLogContext& context, const QString& message);
