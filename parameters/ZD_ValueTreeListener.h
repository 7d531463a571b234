#pragma once

#include "parameters/ValueTreeListener.h"

/** The same forwarding tree listener, under the name the editor, the interface and the
    patch browser use.
*/
class ZD_ValueTreeListener : public zandrel::ValueTreeListener
{
public:
    using zandrel::ValueTreeListener::ValueTreeListener;
};
