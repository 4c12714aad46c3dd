// The environment of the programs Rorur starts (the token command, the
// external editor and viewer, the URL program and the desktop's handlers).
// Variables that hold secrets are given to Rorur only: the password of the
// batch program and the key that scrambles the profile's passwords must not
// reach a program that may log, print or pass on its environment.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rorur {

inline constexpr char kPasswordVariable[] = "RORUR_PASSWORD";
inline constexpr char kPasswordKeyVariable[] = "RORUR_PASSWORD_KEY";
// Every variable whose value is a secret.
inline constexpr std::array<std::string_view, 2> kSecretVariables = {kPasswordVariable, kPasswordKeyVariable};

// At start, before any thread or child: the secret variables leave the
// process environment (so that programs started by libraries on Rorur's
// behalf, such as the desktop's URL handler, do not get them either) and
// their values are kept for SecretVariable.
void SecretVariablesTake();
// The value of a secret variable: the one taken at start, else the one in
// the environment; none when unset or empty.
std::optional<std::string> SecretVariable(std::string_view name);

// The "NAME=value" entries of the process environment without the secret
// variables: the environment every program Rorur starts gets.
std::vector<std::string> ChildEnvironment();

}  // namespace rorur
