/*
 * Turns an accepted socket into an admission in two steps: IdentifyPeer fills in address and
 * account, then Settle applies the policy's answer and takes a place.
 */
#include "peer_admission.h"

#include "connection_budget.h"
#include "connection_ends.h"
#include "peer_uid.h"

namespace Vorn {
namespace Http {

Admission IdentifyPeer(int connectedSocket) {
    Admission admission;
    const auto ends = ConnectionEnds::Of(connectedSocket);
    admission.peer = ends ? ends->PeerText() : std::string("address unknown");
    // Without both ends the account stays empty, which leaves the policy to answer for an unknown
    // peer.
    if (ends) {
        admission.uid = LoopbackPeerUid(*ends);
    }
    return admission;
}

void Settle(Admission& admission, Refusal answer, AccessPolicy& policy, ConnectionBudget& budget) {
    if (answer != Refusal::None) {
        policy.Report(answer, admission.uid, admission.peer);
        admission.refused = true;
        admission.slot = budget.TakeForRefused();
        return;
    }
    // An answer of None requires a known account, since uid is dereferenced unchecked.
    admission.slot = budget.TakeForPeer(*admission.uid);
    if (!admission.slot) {
        policy.Report(Refusal::TooManyConnections, admission.uid, admission.peer);
    }
}

}  // namespace Http
}  // namespace Vorn
