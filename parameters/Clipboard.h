#pragma once

/** Something the user has copied, waiting to be pasted. */
template <typename Content>
class Clipboard
{
public:
    virtual ~Clipboard() = default;

    virtual void paste() = 0;
};
