// How an attachment is drawn, by its type and name. Only WebP is a picture:
// pictures sent as pictures are re-encoded to it, any other image is a file.
const VOICE_PREFIX = 'voice-message-'

export function attachmentKind(attachment) {
  const type = typeof attachment?.mime_type === 'string' ? attachment.mime_type : ''
  const name = typeof attachment?.file_name === 'string' ? attachment.file_name : ''
  const voiceName = name.startsWith(VOICE_PREFIX)
  if (type === 'image/webp') return 'picture'
  if (type.startsWith('video/') && !voiceName) return 'video'
  if (type.startsWith('audio/') || (voiceName && type !== 'application/octet-stream'))
    return 'audio'
  return 'file'
}

// The attachments of a message that can be drawn at all: records with an id.
export function messageAttachments(message) {
  const list = Array.isArray(message?.attachments) ? message.attachments : []
  return list.filter((entry) => entry && typeof entry === 'object' && entry.id != null)
}

export const videoErrorTexts = {
  1: 'Загрузка видео прервана',
  2: 'Не удалось загрузить видео',
  3: 'Не удалось декодировать видео',
  4: 'Источник видео недоступен или формат не поддерживается',
}

export function videoErrorText(code) {
  return videoErrorTexts[code] ?? 'Не удалось воспроизвести видео'
}
