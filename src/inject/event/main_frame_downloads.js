// ===========================================================================
// Downloads of the main frame
// ===========================================================================

function isSpecialDownload(url) {
  return typeof url === 'string' && (url.startsWith('blob') || url.startsWith('data'));
}

function isDownloadRequired(url, anchor) {
  return (!!anchor && hasDownloadName(anchor)) || isDownloadableFile(url);
}

// The engine downloads through an anchor of its own; click routing passes
// such anchors by.
function triggerNativeDownload(frame, url, filename) {
  const anchor = document.createElement('a');
  anchor.href = url;
  anchor.download = filename || '';
  anchor.style.display = 'none';
  frame.nativeDownloadAnchors.add(anchor);
  (document.body || document.documentElement).appendChild(anchor);
  anchor.click();
  anchor.remove();
}

function isSameOrigin(url) {
  try {
    return new URL(url, location.href).origin === location.origin;
  } catch (_) {
    return false;
  }
}

function downloadFile(frame, url, filename) {
  if (window.lumoNativeDownloads === true && (isSpecialDownload(url) || isSameOrigin(url))) {
    triggerNativeDownload(frame, url, filename);
    return Promise.resolve();
  }
  const parsed = parseAddress(url);
  const params = {
    url: parsed ? parsed.href : String(url),
    filename,
    language: getUserLanguage(),
    user_agent: navigator.userAgent,
    page_url: location.href,
  };
  return invokeNative('download_file', { params }).catch((error) => {
    const text = String(error && error.message !== undefined ? error.message : error);
    // Refused for this page's origin: the engine downloads it instead.
    if (/^(?:Command )?download_file not allowed\b/.test(text)) {
      triggerNativeDownload(frame, url, filename);
      return;
    }
    console.error('Failed to download file:', filename, error);
    showDownloadError(filename);
  });
}
