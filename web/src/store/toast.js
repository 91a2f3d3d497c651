// Toasts of the store, as plain text (never HTML).
import { ElMessage } from 'element-plus'

export function toast(type, text) {
  if (text) ElMessage({ type, message: String(text), grouping: true })
}
