/*
 * Builds the switcher on the service's own links; FindSystemNotify is passed uncalled, so the
 * lookup waits until OnInitialized.
 */
#include "receiver/receiver_switcher.h"
#include "receiver/service_links.h"

namespace app {
namespace receiver {

std::shared_ptr<ReceiverSwitcher> MakeServiceReceiverSwitcher() {
    return std::make_shared<ReceiverSwitcher>(MakeHidDongleLink(), MakeBluetoothLeLink(),
                                              MakeHttpLocalInterface(), FindSystemNotify);
}

}  // namespace receiver
}  // namespace app
