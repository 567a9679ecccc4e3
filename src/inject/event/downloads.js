// ===========================================================================
// Download detection
// ===========================================================================

const DOWNLOADABLE_FILE_EXTENSIONS = {
  documents: ['pdf', 'doc', 'docx', 'xls', 'xlsx', 'ppt', 'pptx', 'txt', 'rtf', 'odt', 'ods', 'odp', 'pages',
    'numbers', 'key', 'epub', 'mobi'],
  archives: ['zip', 'rar', '7z', 'tar', 'gz', 'gzip', 'bz2', 'xz', 'lzma', 'deb', 'rpm', 'pkg', 'msi', 'exe', 'dmg',
    'apk', 'ipa'],
  data: ['csv', 'sql', 'db', 'sqlite'],
  scripts: ['sh', 'bat', 'ps1'],
  fonts: ['ttf', 'otf', 'woff', 'woff2', 'eot'],
  design: ['ai', 'psd', 'sketch', 'fig', 'xd'],
  system: ['iso', 'img', 'bin', 'torrent', 'jar', 'war', 'indd', 'fla', 'swf', 'raw'],
};

const ALL_DOWNLOADABLE_EXTENSIONS = [].concat(
  DOWNLOADABLE_FILE_EXTENSIONS.documents, DOWNLOADABLE_FILE_EXTENSIONS.archives, DOWNLOADABLE_FILE_EXTENSIONS.data,
  DOWNLOADABLE_FILE_EXTENSIONS.scripts, DOWNLOADABLE_FILE_EXTENSIONS.fonts, DOWNLOADABLE_FILE_EXTENSIONS.design,
  DOWNLOADABLE_FILE_EXTENSIONS.system);

// Never a download by the heuristics, and never sent out of the application.
const PREVIEWABLE_MEDIA_EXTENSIONS = ['png', 'jpg', 'jpeg', 'gif', 'webp', 'svg', 'bmp', 'tiff', 'tif', 'avif', 'heic',
  'heif', 'mp4', 'webm', 'mov', 'm4v', 'mkv', 'avi', 'ogv', 'mp3', 'wav', 'ogg', 'flac', 'aac', 'm4a'];

// Broader folder names (assets, releases, files) are no download sign.
const DOWNLOAD_PATH_PATTERNS = ['/download/'];

const DOWNLOAD_QUERY_MARKERS = ['download', 'attachment'];

function parseAddress(url) {
  try {
    return new URL(url, location.href);
  } catch (_) {
    return null;
  }
}

function getExtension(url) {
  const parsed = parseAddress(url);
  if (!parsed) return '';
  // The whole path is searched: a dot in a folder name gives a text with a
  // "/" in it, which matches no extension.
  const path = parsed.pathname.toLowerCase();
  const dot = path.lastIndexOf('.');
  return dot < 0 ? '' : path.slice(dot + 1);
}

function isPreviewableMedia(url) {
  return PREVIEWABLE_MEDIA_EXTENSIONS.includes(getExtension(url));
}

function isDownloadableFile(url) {
  const parsed = parseAddress(url);
  if (!parsed) return false;
  const extension = getExtension(url);
  if (PREVIEWABLE_MEDIA_EXTENSIONS.includes(extension)) return false;
  if (DOWNLOAD_QUERY_MARKERS.some((marker) => parsed.searchParams.has(marker))) return true;
  const path = parsed.pathname.toLowerCase();
  return ALL_DOWNLOADABLE_EXTENSIONS.includes(extension) || DOWNLOAD_PATH_PATTERNS.some((part) => path.includes(part));
}

// Decoded unless that fails or would give a name that no file system takes
// as one file name (path separators, reserved or invisible characters).
function decodeFilenameSegment(segment) {
  let decoded;
  try {
    decoded = decodeURIComponent(segment);
  } catch (_) {
    return segment;
  }
  return /[\\/:*?"<>|\p{Cc}\p{Cf}]/u.test(decoded) ? segment : decoded;
}

function getFilenameFromUrl(url) {
  const stamp = new Date().toISOString().replace(/[:.]/g, '-');
  const parsed = parseAddress(url);
  if (!parsed) return `image-${stamp}.png`;
  const path = parsed.pathname;
  const segment = decodeFilenameSegment(path.slice(path.lastIndexOf('/') + 1));
  if (segment && segment.includes('.')) return segment;
  const text = String(url);
  let extension;
  if (text.startsWith('data:image/')) {
    let end = text.length;
    for (const stop of [';', ',']) {
      const at = text.indexOf(stop, 11);
      if (at >= 0 && at < end) end = at;
    }
    extension = text.slice(11, end).split('+')[0];
    if (extension === 'jpeg') extension = 'jpg';
  } else if (text.includes('jpg') || text.includes('jpeg')) {
    extension = 'jpg';
  } else if (text.includes('png')) {
    extension = 'png';
  } else if (text.includes('gif')) {
    extension = 'gif';
  } else if (text.includes('webp')) {
    extension = 'webp';
  } else if (text.includes('svg')) {
    extension = 'svg';
  } else {
    extension = 'png';
  }
  return `image-${stamp}.${extension}`;
}

function showDownloadError(filename) {
  const chinese = isChineseLanguage();
  const message = chinese ? `下载失败: ${filename}` : `Download failed: ${filename}`;
  const NotificationClass = window.Notification;
  if (NotificationClass && NotificationClass.permission === 'granted') {
    try {
      new NotificationClass(chinese ? '下载错误' : 'Download Error', { body: message });
      return;
    } catch (_) {
      // Reported on the console below instead.
    }
  }
  console.error(message);
}
