import { createApp } from 'vue'
import ElementPlus from 'element-plus'
import 'element-plus/dist/index.css'
import 'element-plus/theme-chalk/dark/css-vars.css'
import './appearance/index.css'
import App from './App.vue'
import { insideShell } from './connection/shell.js'
import { lockAndroidZoom } from './screens/startup.js'

lockAndroidZoom(insideShell())
createApp(App).use(ElementPlus).mount('#app')
