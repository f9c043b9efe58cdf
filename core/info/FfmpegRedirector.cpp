/*
 * Appends the text of a run, errors included, to the helper's buffer, then wakes the threads
 * waiting on m_outputArrived.
 */
#include "core/info/FfmpegRedirector.h"

#include "core/info/FFmpegHelper.h"

void CFfmpegRedirector::OnOutput(const std::string& text) {
  if (!m_pHelper)
    return;
  {
    std::lock_guard<std::mutex> guard(m_pHelper->m_mutexOutput);
    m_pHelper->m_strOutput += text;
  }
  m_pHelper->m_outputArrived.notify_all();
}

void CFfmpegRedirector::OnError(const std::string& text) {
  OnOutput("\r\nError message: ");
  OnOutput(text);
}
