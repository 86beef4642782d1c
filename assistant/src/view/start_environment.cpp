#include "view/start_environment.h"

#include "view/environment_choice.h"
#include "view/render_setup.h"
#include "view/scale_factor.h"

namespace {

// The voice overlay's wave reads its animation data from the program's resources with
// XMLHttpRequest. Qt counts that as a local file read, which it warns about and means to refuse by
// default; the screens read only URLs of the program's own resources, so it is allowed here.
void AllowResourceReadsByScreens() {
    SetUnlessSet("QML_XHR_ALLOW_FILE_READ", "1");
}

}  // namespace

void PrepareStartEnvironment() {
    ChooseRenderSetup();
    AllowResourceReadsByScreens();
    SetUnlessSet(kScaleFactorVariable, "1");
}
