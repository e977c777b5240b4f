#pragma once
// Close-on-exec for descriptors that libraries open without it. Every child of
// ours starts with none of our descriptors anyway; this keeps them also from
// programs that libraries start on their own.
#include <functional>
#include <set>

namespace piattaforma {

// The descriptors open in this process now.
std::set<int> descrittoriAperti();

// Sets close-on-exec on `fd`; false when it is not open.
bool chiusoAllEsecuzione(int fd);

// Runs `apri` and sets close-on-exec on every descriptor that appeared meanwhile
// (another thread's too, which can only gain from it).
void conChiusuraAllEsecuzione(const std::function<void()>& apri);

}  // namespace piattaforma
