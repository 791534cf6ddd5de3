// The context help launcher, a separate component driven by method name
// only: it is initialised with the product's names and the help root, shows
// one topic, and is closed when the controller goes.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <initializer_list>
#include <string>

#include "platform/com_ptr.h"

namespace vx {

inline constexpr char kHelpInit[] = "HtmlHelpInit";
inline constexpr char kHelpDisplayTopic[] = "HtmlHelpDisplayTopic";
inline constexpr char kHelpClose[] = "HtmlHelpClose";
// The one topic of the add-in, and the format of its address.
inline constexpr int kHelpTopicId = 210150;
inline constexpr char kHelpTopicFormat[] = "%s#cshid=%i";

// The launcher, created in process from its ProgID; empty (with a debug line)
// when it cannot be created.
ComPtr<IDispatch> CreateHelpLauncher();

// Looks the method up by name and, when the launcher knows it, invokes it
// with the texts as BSTR arguments in the method's parameter order. What the
// launcher answers is not looked at.
void InvokeHelpMethod(IDispatch* launcher, const char* method, std::initializer_list<std::string> args);

// "HtmlHelpInit" with the product's names and the help root.
void InitHelpLauncher(IDispatch* launcher, const std::string& root);

// The address of the topic under a help root.
std::string HelpTopicAddress(const std::string& root);

}  // namespace vx
