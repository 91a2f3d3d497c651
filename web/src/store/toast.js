// Toasts and confirmation boxes of the store, as plain text (never HTML).
import { ElMessage, ElMessageBox } from 'element-plus'

export function toast(type, text) {
  if (text) ElMessage({ type, message: String(text), grouping: true })
}

// Resolves when confirmed; rejects with "cancel" or "close" otherwise.
export function confirmBox(text, title, options) {
  return ElMessageBox.confirm(String(text), title, options)
}
