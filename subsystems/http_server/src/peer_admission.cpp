#include "peer_admission.h"

#include "access_policy.h"
#include "connection_budget.h"
#include "connection_ends.h"
#include "peer_uid.h"

namespace Vorn {
namespace Http {

Admission AdmitConnection(int connectedSocket, AccessPolicy& policy, ConnectionBudget& budget) {
    Admission admission;
    const auto ends = ConnectionEnds::Of(connectedSocket);
    admission.peer = ends ? ends->PeerText() : std::string("address unknown");
    if (ends) {
        admission.uid = LoopbackPeerUid(*ends);
    }
    const Refusal refusal = policy.CheckPeer(admission.uid);
    if (refusal != Refusal::None) {
        policy.Report(refusal, admission.uid, admission.peer);
        admission.refused = true;
        admission.slot = budget.TakeForRefused();
        return admission;
    }
    admission.slot = budget.TakeForPeer(*admission.uid);
    if (!admission.slot) {
        policy.Report(Refusal::TooManyConnections, admission.uid, admission.peer);
    }
    return admission;
}

}  // namespace Http
}  // namespace Vorn
