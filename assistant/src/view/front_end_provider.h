#pragma once

class FrontEnd;
class QJSEngine;
class QObject;
class QQmlEngine;
class WSSController;

// Ties the bridge to the service link: the controller's events to the bridge's slots and
// forwarded signals, the bridge's requests to the controller's slots; every connection queued,
// so that all of it runs on the bridge's (GUI) thread whichever thread emits.
void ConnectFrontEnd(WSSController& controller, FrontEnd& frontEnd);

// The provider of the QML singleton FE: a new FrontEnd tied to the program's WSSController (when
// there is one), which then replays the pushes that came before the screens.
QObject* front_end_instance_provider(QQmlEngine* engine, QJSEngine* scriptEngine);
