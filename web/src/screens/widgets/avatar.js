// The letters an avatar shows without a picture.
export const avatarLetters = (label = '', fallback = '') =>
  fallback || String(label).trim().slice(0, 2).toLocaleUpperCase() || 'Z'
