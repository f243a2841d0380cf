// The widget half of the platform layer: message boxes, the error box and the help window.
