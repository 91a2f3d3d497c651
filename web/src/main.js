import { createApp } from 'vue'
import ElementPlus from 'element-plus'
import 'element-plus/dist/index.css'
import 'element-plus/theme-chalk/dark/css-vars.css'
import './appearance/index.css'
import App from './App.vue'
import { insideShell } from './connection/shell.js'
import { takeOverPrerendered } from './screens/connect/prerendered.js'
import { lockAndroidZoom } from './screens/startup.js'

lockAndroidZoom(insideShell())
const app = createApp(App).use(ElementPlus)
// The page already shows the sign-in screen, built in; the mount replaces it.
takeOverPrerendered(document.getElementById('app')).then((carryOver) => {
  app.mount('#app')
  carryOver()
})
