/*
 * Sets defaults for environment variables; one set to an empty value is kept.
 */
#include "view/environment_choice.h"

#include <QByteArray>
#include <QtGlobal>

void SetUnlessSet(const char* variable, const char* value) {
    if (!qEnvironmentVariableIsSet(variable)) {
        qputenv(variable, value);
    }
}
