#pragma once

namespace Vorn::Testing {

// A socket pair and a pipe opened the way a careless library opens them: without close-on-exec,
// so that every program this process starts inherits them unless the start closes them. Closed
// when the object goes.
class InheritableDescriptors {
public:
    InheritableDescriptors();
    ~InheritableDescriptors();

    InheritableDescriptors(const InheritableDescriptors&) = delete;
    InheritableDescriptors& operator=(const InheritableDescriptors&) = delete;

    // Whether all four were opened.
    bool Opened() const;

private:
    int sockets_[2] = {-1, -1};
    int pipe_[2] = {-1, -1};
};

}  // namespace Vorn::Testing
